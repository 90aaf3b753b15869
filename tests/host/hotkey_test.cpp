// The Control+Shift chord: the flags test, and the modifier tracking under it.
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "korvel/config.h"
#include "platform/fake/fake_platform.h"
#include "platform/modifier_state.h"
#include "tests/support/event_loop.h"
#include "tests/support/stand_in_host.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace platform::modifier_flags;
using platform::ModifierKey;
using platform::ModifierState;

namespace {

struct ChordHost : testing_support::StandInHost<platform::fake::FakeApplication> {
  using StandInHost::StandInHost;
  // Runs the main queue first, because that is where the chord leaves its send, and then the event
  // loop. The count is never reset: two toggles read one after the other give 1 and then 2.
  int sent() {
    app.runMainQueue();
    testing_support::drainEvents();
    return hotkeys();
  }
};

TEST(PortalShortcut, WithoutAGlobalMonitorTheDesktopsPortalBindsTheToggle) {
  // The monitor is switched off through the constructor because the host asks for the shortcut
  // while it is being built: the next line already finds the request in the journal.
  ChordHost h({}, [](platform::fake::FakeApplication& app) { app.hasGlobalKeyboardMonitor = false; });
  EXPECT_TRUE(h.app.journal.contains("app.bindGlobalShortcut toggle-microphone"));
  EXPECT_EQ(h.app.boundShortcut.description, "Вкл/Выкл микрофон");
  EXPECT_EQ(h.app.boundShortcut.preferredTrigger, "CTRL+SHIFT+M");
  EXPECT_EQ(h.app.boundShortcut.desktopEntryId, "ru.korvel.meet");
  // Plays the desktop's answer. With true the text is the trigger, which the log repeats; with
  // false it is the reason for the failure.
  h.app.shortcutDone(true, "Ctrl+Shift+M");
  // Each activation toggles the microphone once, as the chord does.
  h.app.shortcutActivated();
  EXPECT_EQ(h.sent(), 1);
  h.app.shortcutActivated();
  EXPECT_EQ(h.sent(), 2);
  // A line with the trigger the desktop reports, and one that says where the chord still works.
  EXPECT_EQ(h.log.lines, (QStringList{"The microphone shortcut is bound by the desktop: Ctrl+Shift+M",
                                      "Control+Shift alone toggles the microphone while the Korvel Meet window has "
                                      "focus: this desktop shows no program the keys typed into others; anywhere "
                                      "else the shortcut does"}));
}

TEST(PortalShortcut, TypedInOurWindowTheChordAndTheShortcutAreOneToggle) {
  ChordHost h({}, [](platform::fake::FakeApplication& app) { app.hasGlobalKeyboardMonitor = false; });
  h.app.shortcutDone(true, "Ctrl+Shift+M");
  h.app.runMainQueue();
  // Control+Shift in our window is the chord; its M then reaches the desktop's shortcut.
  h.app.changeModifiers(kControl | kShift, /*local=*/true);
  // Both modifiers are still down from the chord, so this activation belongs to the same key press
  // and the total stays 1 instead of becoming 2.
  h.app.shortcutActivated();
  EXPECT_EQ(h.sent(), 1);
  // Let go, then typed from another window: the shortcut alone toggles.
  h.app.changeModifiers(kControl, true);
  // With no modifier left the chord is over, and the next activation counts by itself again.
  h.app.changeModifiers(0, true);
  h.app.shortcutActivated();
  EXPECT_EQ(h.sent(), 2);
}

TEST(PortalShortcut, WithoutAPortalOneLineSaysHowToBindAKey) {
  ChordHost h({}, [](platform::fake::FakeApplication& app) { app.hasGlobalKeyboardMonitor = false; });
  h.app.shortcutDone(false, "the desktop offers no GlobalShortcuts portal");
  // Exactly one line may mention the command; the next check reads that line.
  EXPECT_EQ(h.log.lines.filter("--toggle-mic").size(), 1);
  EXPECT_TRUE(h.log.lines.filter("--toggle-mic").first().contains("Toggle microphone"));
  EXPECT_EQ(h.log.lines.filter("was not bound: the desktop offers no GlobalShortcuts portal").size(), 1);
}

TEST(PortalShortcut, AnX11DesktopNeedsNoPortal) {
  ChordHost h;
  // The filter matches part of an entry, so a request for any shortcut name would be found.
  EXPECT_FALSE(h.app.journal.filter("bindGlobalShortcut").size());
}

TEST(Chord, OnlyExactlyControlAndShiftFires) {
  struct Case {
    quint64 flags;
    bool fires;
  };
  // The flags must equal Control plus Shift once the low 16 bits are masked off; one more
  // modifier, Caps Lock included, stops the chord.
  const Case cases[] = {
      {kControl | kShift, true},
      {kControl | kShift | 0x1 | 0x100 | 0xFFFF, true},  // device-dependent low bits do not count
      {kControl, false},
      {kShift, false},
      {kControl | kShift | kCapsLock, false},
      {kControl | kShift | kAlt, false},
      {kControl | kShift | kSuper, false},
      {0, false},
  };
  for (const auto& c : cases) {
    for (bool local : {false, true}) {
      // A new host for each combination keeps the counts of one case out of the next.
      ChordHost h;
      h.app.runMainQueue();  // what launching left for a later turn
      h.app.changeModifiers(c.flags, local);
      // Must come before sent(), which empties the queue. Control+Shift gives one entry here and
      // one toggle below; Control alone gives 0 and 0.
      EXPECT_EQ(h.app.mainQueue.size(), c.fires ? 1u : 0u) << std::hex << c.flags;
      EXPECT_EQ(h.sent(), c.fires ? 1 : 0) << std::hex << c.flags;
    }
  }
}

TEST(Chord, EachChordIsOneQueuedSendAlsoBeforeReadiness) {
  ChordHost h;
  // The same flags arrive three times with no release between them, and each event still counts: 3
  // toggles, not 1.
  for (int i = 0; i < 3; ++i) h.app.changeModifiers(kControl | kShift);
  EXPECT_EQ(h.hotkeys(), 0) << "sent from the main queue, not inside the monitor";
  EXPECT_EQ(h.sent(), 3);
  EXPECT_FALSE(h.delegate->channel().isReady());
}

TEST(Chord, TheLayoutSwitchWarningNamesTheCommand) {
  platform::fake::FakeApplication app;
  // Has to be set before launching, which is when the warning is written.
  app.layoutSwitchOnControlShift = true;
  platform::fake::FakeSystemLog log;
  auto delegate = std::make_shared<host::AppDelegate>(app, log);
  delegate->applicationDidFinishLaunching();
  ASSERT_EQ(log.lines.size(), 1);
  EXPECT_TRUE(log.lines.first().contains("--toggle-mic"));
}

// Key codes of a small keyboard for the tracking table.
enum : int { kLeftShift = 50, kRightShift = 62, kLeftCtrl = 37, kRightCtrl = 105, kAltKey = 64, kSuperKey = 133, kCaps = 66, kT = 28 };

// kT is left out of the table on purpose: it stands for the keys that are no modifier. Shift and
// Control have two codes each, so that left and right can be held separately.
ModifierState keyboard() {
  ModifierState state;
  state.setKeyTable({{kLeftShift, ModifierKey::Shift}, {kRightShift, ModifierKey::Shift},
                     {kLeftCtrl, ModifierKey::Control}, {kRightCtrl, ModifierKey::Control},
                     {kAltKey, ModifierKey::Alt}, {kSuperKey, ModifierKey::Super}, {kCaps, ModifierKey::CapsLock}});
  return state;
}

TEST(ModifierTracking, SequencesGiveTheFlagsAfterEachChange) {
  struct Step {
    bool press;
    int key;
    // The expected result of the step. No value means that no event is due, while 0 means an event
    // saying that no modifier is left.
    std::optional<quint64> flags;
  };
  struct Sequence {
    const char* name;
    std::vector<Step> steps;
  };
  // With both Control keys down, releasing the left one keeps kControl, since the right one still
  // holds it. Caps Lock changes on presses only: press, release, press, release gives kCapsLock,
  // kCapsLock, 0, 0.
  const Sequence sequences[] = {
      {"control then shift, released",
       {{true, kLeftCtrl, kControl}, {true, kLeftShift, kControl | kShift}, {false, kLeftShift, kControl},
        {false, kLeftCtrl, 0}}},
      {"other keys make no event", {{true, kT, std::nullopt}, {false, kT, std::nullopt}}},
      {"a release of a key not held is ignored", {{false, kLeftShift, std::nullopt}}},
      {"left and right keys count alike",
       {{true, kLeftCtrl, kControl}, {true, kRightShift, kControl | kShift}, {true, kRightCtrl, kControl | kShift},
        {false, kLeftCtrl, kControl | kShift}}},
      {"alt and super", {{true, kAltKey, kAlt}, {true, kSuperKey, kAlt | kSuper}}},
      {"caps lock locks on press and stays", {{true, kCaps, kCapsLock}, {false, kCaps, kCapsLock},
                                              {true, kCaps, 0}, {false, kCaps, 0}}},
  };
  for (const auto& sequence : sequences) {
    // Starts afresh for each sequence, so no held key or Caps Lock carries over; within a sequence
    // each step builds on the one before.
    ModifierState state = keyboard();
    for (const auto& step : sequence.steps)
      EXPECT_EQ(step.press ? state.press(step.key) : state.release(step.key), step.flags) << sequence.name;
  }
}

TEST(ModifierTracking, KeysHeldAtStartAndMappingChanges) {
  ModifierState state = keyboard();
  // kT is held too but adds nothing: the press of Shift reports Control and Shift alone.
  state.setHeld({kLeftCtrl, kT});
  EXPECT_EQ(state.press(kLeftShift), kControl | kShift);
  // Left Shift is no modifier any more: it stops counting, also while held.
  state.setKeyTable({{kLeftCtrl, ModifierKey::Control}});
  // A new table replaces the old one instead of adding to it. Left Control stays held across the
  // change.
  EXPECT_EQ(state.flags(), kControl);
  // Its release is now treated like that of any ordinary key, without an event.
  EXPECT_EQ(state.release(kLeftShift), std::nullopt);
}

}  // namespace
