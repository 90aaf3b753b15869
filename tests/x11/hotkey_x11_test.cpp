// The Control+Shift chord on a real X server: key events made with XTEST,
// seen through the real X11 monitor, down to the "onHotkey" message.
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "korvel/config.h"
#include "platform/fake/fake_platform.h"
#include "platform/qt/desktop_probe.h"
#include "platform/qt/x11_modifier_source.h"
#include "platform/qt/qt_application.h"
#include "tests/support/event_loop.h"
#include "tests/support/stand_in_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/XKBlib.h>

#include <string>

using testing_support::drainEvents;
using testing_support::waitUntil;

namespace {

class Keyboard {
 public:
  Keyboard() : display_(XOpenDisplay(nullptr)) {}
  ~Keyboard() { XCloseDisplay(display_); }
  Display* display() const { return display_; }
  KeyCode code(KeySym sym) const { return XKeysymToKeycode(display_, sym); }
  void press(KeySym sym) { send(sym, true); }
  void release(KeySym sym) { send(sym, false); }
  void tap(KeySym sym) {
    press(sym);
    release(sym);
  }
  bool locked(unsigned mask) const {
    XkbStateRec state{};
    XkbGetState(display_, XkbUseCoreKbd, &state);
    return state.locked_mods & mask;
  }

 private:
  void send(KeySym sym, bool down) {
    XTestFakeKeyEvent(display_, code(sym), down, CurrentTime);
    XSync(display_, False);
  }
  Display* display_;
};

// The real host on the real X server, with a stand-in for the UI end.
struct Host : testing_support::StandInHost<platform::qt::QtApplication> {
  ~Host() { delegate->applicationWillTerminate(); }

  // Whether the keys made so far gave exactly `expected` chords, read without
  // guessing how long the server and the monitor take: a marker chord (the
  // right-hand keys) goes last and is waited for, and key events are seen in
  // the order they were made, so every earlier one has been seen by then.
  bool sentExactly(Keyboard& keys, int expected) {
    keys.press(XK_Control_R);
    keys.press(XK_Shift_R);
    keys.release(XK_Shift_R);
    keys.release(XK_Control_R);
    waitUntil([&] { return hotkeys() >= expected + 1; }, 10000);
    drainEvents(20);
    return hotkeys() == expected + 1;
  }
};

class RealChord : public ::testing::Test {
 protected:
  void TearDown() override {
    for (KeySym sym : {XK_Control_L, XK_Control_R, XK_Shift_L, XK_Shift_R, XK_Alt_L, XK_t}) keys.release(sym);
    if (keys.locked(LockMask)) keys.tap(XK_Caps_Lock);
    if (keys.locked(Mod2Mask)) keys.tap(XK_Num_Lock);
  }
  Keyboard keys;
};

TEST_F(RealChord, KeySequencesAndTheirToggles) {
  struct Step {
    bool press;
    KeySym sym;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int expected;
  };
  const Case cases[] = {
      {"control then shift, then releases", {{1, XK_Control_L}, {1, XK_Shift_L}, {0, XK_Shift_L}, {0, XK_Control_L}}, 1},
      {"shift then control", {{1, XK_Shift_L}, {1, XK_Control_L}, {0, XK_Control_L}, {0, XK_Shift_L}}, 1},
      {"left control with right shift", {{1, XK_Control_L}, {1, XK_Shift_R}, {0, XK_Shift_R}, {0, XK_Control_L}}, 1},
      {"control, alt, shift, then alt released",
       {{1, XK_Control_L}, {1, XK_Alt_L}, {1, XK_Shift_L}, {0, XK_Alt_L}, {0, XK_Shift_L}, {0, XK_Control_L}}, 1},
      {"the other control while the chord is held",
       {{1, XK_Control_L}, {1, XK_Shift_L}, {1, XK_Control_R}, {0, XK_Control_R}, {0, XK_Shift_L}, {0, XK_Control_L}},
       3},
      {"a release of a key that was not held", {{0, XK_Shift_L}, {0, XK_Control_L}}, 0},
      {"with caps lock on",
       {{1, XK_Caps_Lock}, {0, XK_Caps_Lock}, {1, XK_Control_L}, {1, XK_Shift_L}, {0, XK_Shift_L}, {0, XK_Control_L},
        {1, XK_Caps_Lock}, {0, XK_Caps_Lock}}, 0},
      {"with num lock on",
       {{1, XK_Num_Lock}, {0, XK_Num_Lock}, {1, XK_Control_L}, {1, XK_Shift_L}, {0, XK_Shift_L}, {0, XK_Control_L},
        {1, XK_Num_Lock}, {0, XK_Num_Lock}}, 1},
  };
  for (const auto& c : cases) {
    Host host;
    for (const auto& step : c.steps) step.press ? keys.press(step.sym) : keys.release(step.sym);
    EXPECT_TRUE(host.sentExactly(keys, c.expected)) << c.name << ": " << host.hotkeys() - 1;
  }
}

TEST_F(RealChord, HoldingTheChordDoesNotRepeat) {
  Host host;
  keys.press(XK_Control_L);
  keys.press(XK_Shift_L);
  QThread::msleep(2000);  // held for two seconds: the scenario, not a wait
  keys.release(XK_Shift_L);
  keys.release(XK_Control_L);
  EXPECT_TRUE(host.sentExactly(keys, 1)) << host.hotkeys() - 1;
}

TEST_F(RealChord, TheMessageNamesWhenTheKeyEventArrived) {
  Host host;
  keys.press(XK_Control_L);
  const qint64 beforeShift = platform::wallClockMicroseconds();
  keys.press(XK_Shift_L);
  ASSERT_TRUE(waitUntil([&] { return host.hotkeys() == 1; }, 10000));
  const qint64 afterSending = platform::wallClockMicroseconds();
  const QStringList lines = host.log.lines.filter("Control+Shift: onHotkey sent for the key event of ");
  ASSERT_EQ(lines.size(), 1) << host.log.lines.join('\n').toStdString();
  const qint64 arrived = lines.first().section(' ', -2, -2).toLongLong();
  // The stamp of the Shift press: after it was made, before the message went out.
  EXPECT_GE(arrived, beforeShift);
  EXPECT_LE(arrived, afterSending);
}

TEST_F(RealChord, ControlHeldBeforeTheMonitorStarted) {
  keys.press(XK_Control_L);
  Host host;
  keys.press(XK_Shift_L);
  keys.release(XK_Shift_L);
  keys.release(XK_Control_L);
  EXPECT_TRUE(host.sentExactly(keys, 1)) << host.hotkeys() - 1;
}

TEST_F(RealChord, AnotherClientsKeyboardGrabDoesNotHideTheChord) {
  Host host;
  Keyboard grabber;
  ASSERT_EQ(XGrabKeyboard(grabber.display(), DefaultRootWindow(grabber.display()), False, GrabModeAsync,
                          GrabModeAsync, CurrentTime),
            GrabSuccess);
  XSync(grabber.display(), False);
  keys.press(XK_Control_L);
  keys.press(XK_Shift_L);
  keys.release(XK_Shift_L);
  keys.release(XK_Control_L);
  EXPECT_TRUE(host.sentExactly(keys, 1)) << host.hotkeys() - 1;
  XUngrabKeyboard(grabber.display(), CurrentTime);
  XSync(grabber.display(), False);
}

TEST_F(RealChord, OurOwnWindowFocusedCountsOnce) {
  Host host;
  QWidget ours;
  ours.resize(200, 200);
  ours.show();
  ours.activateWindow();
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &ours; }, 5000));
  keys.press(XK_Control_L);
  keys.press(XK_Shift_L);
  keys.release(XK_Shift_L);
  keys.release(XK_Control_L);
  EXPECT_TRUE(host.sentExactly(keys, 1)) << host.hotkeys() - 1;
}

TEST_F(RealChord, AnotherProgramsShortcutStillReachesIt) {
  Host host;
  // Another X client with the keyboard focus, listening for its key presses.
  Display* other = XOpenDisplay(nullptr);
  const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 100, 100, 0, 0, 0);
  XSelectInput(other, window, KeyPressMask | StructureNotifyMask);
  XMapRaised(other, window);
  XEvent mapped;
  XWindowEvent(other, window, StructureNotifyMask, &mapped);
  while (mapped.type != MapNotify) XWindowEvent(other, window, StructureNotifyMask, &mapped);
  XSetInputFocus(other, window, RevertToParent, CurrentTime);
  XSync(other, False);

  keys.press(XK_Control_L);
  keys.press(XK_Shift_L);
  keys.tap(XK_t);
  keys.release(XK_Shift_L);
  keys.release(XK_Control_L);
  EXPECT_TRUE(host.sentExactly(keys, 1)) << host.hotkeys() - 1;
  XSync(other, False);

  bool gotShortcut = false;
  while (XPending(other)) {
    XEvent event;
    XNextEvent(other, &event);
    if (event.type == KeyPress && event.xkey.keycode == keys.code(XK_t) &&
        (event.xkey.state & (ControlMask | ShiftMask)) == (ControlMask | ShiftMask))
      gotShortcut = true;
  }
  EXPECT_TRUE(gotShortcut);
  XDestroyWindow(other, window);
  XCloseDisplay(other);
}

// The same X server with XInput 2.2 gives the raw-key monitor in an X11
// session only: on Xwayland it would see the keys of X11 windows alone.
TEST(DesktopProbe, OpensTheKeyboardMonitorOnlyWhereAskedInAnX11Session) {
  EXPECT_NE(platform::qt::DesktopProbe(true, true).takeModifierSource(), nullptr);
  EXPECT_EQ(platform::qt::DesktopProbe(true, false).takeModifierSource(), nullptr);
}

// The tray is looked for as Qt looks for an XEmbed tray: an owner of the
// default screen's _NET_SYSTEM_TRAY_S<n> selection; never off X11.
TEST(DesktopProbe, SeesAnXEmbedTrayOnlyWhileAManagerOwnsItsSelection) {
  EXPECT_FALSE(platform::qt::DesktopProbe(true, true).xembedTrayRuns());
  Display* manager = XOpenDisplay(nullptr);
  const Window window = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 1, 1, 0, 0, 0);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(manager));
  XSetSelectionOwner(manager, XInternAtom(manager, selection.c_str(), False), window, CurrentTime);
  XSync(manager, False);
  EXPECT_TRUE(platform::qt::DesktopProbe(true, true).xembedTrayRuns());
  EXPECT_FALSE(platform::qt::DesktopProbe(false, true).xembedTrayRuns());
  XDestroyWindow(manager, window);
  XCloseDisplay(manager);
}

}  // namespace
