/*
 * Turns raw XInput 2 key events from a private X connection into changes of the held modifier
 * flags. `open` checks the extensions, selects the events and primes the state; `listen` then
 * watches the connection's socket, and `readEvents` drains Xlib's queue whenever it becomes
 * readable. A table from keycode to modifier kind, rebuilt on keymap notifications, tells the
 * shared `state_` which keys matter. The handler is called only for a press or release that yields
 * flags.
 */
#include "platform/qt/x11_modifier_source.h"

#include <QCoreApplication>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace platform::qt {
namespace {

Display* dpy(void* display) { return static_cast<Display*>(display); }

// Left and right keys give the same kind and stay apart by keycode in the table. AltGr, as
// ISO_Level3_Shift or Mode_switch, counts as Alt.
std::optional<ModifierKey> modifierOf(KeySym sym) {
  switch (sym) {
    case XK_Shift_L: case XK_Shift_R: return ModifierKey::Shift;
    case XK_Control_L: case XK_Control_R: return ModifierKey::Control;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R:
    case XK_ISO_Level3_Shift: case XK_Mode_switch: return ModifierKey::Alt;
    case XK_Super_L: case XK_Super_R: case XK_Hyper_L: case XK_Hyper_R: return ModifierKey::Super;
    case XK_Caps_Lock: return ModifierKey::CapsLock;
    default: return std::nullopt;  // Num Lock and Scroll Lock are no modifiers here
  }
}

}  // namespace

std::unique_ptr<X11ModifierSource> X11ModifierSource::open(Display* display) {
  if (!display) return nullptr;
  int opcode = 0, event = 0, error = 0;
  int major = 2, minor = 2;
  int xkbOpcode = 0, xkbEvent = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
  // XIQueryVersion writes the agreed version back: 2.1 gives 21 and is refused, 2.2 gives 22 and
  // passes. Until the source exists, a failure has to close the connection here; afterwards the
  // destructor does.
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success || major * 10 + minor < 22 ||
      !XkbQueryExtension(display, &xkbOpcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  std::unique_ptr<X11ModifierSource> source(new X11ModifierSource(display));
  source->xiOpcode_ = opcode;
  source->xkbEventBase_ = xkbEvent;

  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XISetMask(bits, XI_RawKeyRelease);
  XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
  for (int screen = 0; screen < ScreenCount(display); ++screen)
    XISelectEvents(display, RootWindow(display, screen), &mask, 1);
  XkbSelectEvents(display, XkbUseCoreKbd, XkbStateNotifyMask | XkbMapNotifyMask,
                  XkbStateNotifyMask | XkbMapNotifyMask);
  // Narrows state notifications to changes of the locked modifiers, so ordinary Shift or layout
  // changes don't send one.
  XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask, XkbModifierLockMask);
  // The table and state are read after the events are selected, so a change in between still
  // arrives as an event.
  source->refreshKeyTable();
  source->readInitialState();
  XFlush(display);
  // Qt lets an object be moved only from the thread it lives in, so this happens here, before any
  // notifier exists.
  if (QCoreApplication* application = QCoreApplication::instance())
    source->moveToThread(application->thread());
  return source;
}

X11ModifierSource::X11ModifierSource(void* display) : display_(display) {}

void X11ModifierSource::listen() {
  if (notifier_) return;
  notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy(display_)), QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &X11ModifierSource::readEvents);
  // Events that came with the replies while the source was opened wait in
  // Xlib's queue, where the notifier does not see them.
  QMetaObject::invokeMethod(this, &X11ModifierSource::readEvents, Qt::QueuedConnection);
}

X11ModifierSource::~X11ModifierSource() {
  // The notifier watches the connection's socket, so it goes before the socket is closed.
  notifier_.reset();
  XCloseDisplay(dpy(display_));
}

void X11ModifierSource::refreshKeyTable() {
  Display* d = dpy(display_);
  int minKey = 0, maxKey = 0;
  XDisplayKeycodes(d, &minKey, &maxKey);
  std::map<int, ModifierKey> table;
  // Group 0, level 0 is the key's unshifted symbol in the first layout.
  for (int key = minKey; key <= maxKey; ++key)
    if (const auto kind = modifierOf(XkbKeycodeToKeysym(d, KeyCode(key), 0, 0))) table[key] = *kind;
  state_.setKeyTable(std::move(table));
}

void X11ModifierSource::readInitialState() {
  Display* d = dpy(display_);
  // The keys already down when monitoring starts, read once.
  char keys[32] = {};
  XQueryKeymap(d, keys);
  std::set<int> held;
  // One bit per keycode: keycode 50 is byte 6, bit 2. Every held key is passed on, not only
  // modifiers.
  for (int key = 0; key < 256; ++key)
    if (keys[key / 8] & (1 << (key % 8))) held.insert(key);
  state_.setHeld(held);
  XkbStateRec xkb{};
  if (XkbGetState(d, XkbUseCoreKbd, &xkb) == Success) state_.setCapsLockLocked(xkb.locked_mods & LockMask);
}

void X11ModifierSource::readEvents() {
  Display* d = dpy(display_);
  while (XPending(d) > 0) {
    XEvent event;
    XNextEvent(d, &event);
    const qint64 arrived = wallClockMicroseconds();
    // XKB events share one event type; `xkb_type` tells them apart. A Caps Lock change here
    // updates the state without calling the handler.
    if (event.type == xkbEventBase_) {
      const auto* xkb = reinterpret_cast<const XkbEvent*>(&event);
      if (xkb->any.xkb_type == XkbStateNotify)
        state_.setCapsLockLocked(xkb->state.locked_mods & LockMask);
      else if (xkb->any.xkb_type == XkbMapNotify)
        refreshKeyTable();
      continue;
    }
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      refreshKeyTable();
      continue;
    }
    if (event.type != GenericEvent || event.xcookie.extension != xiOpcode_) continue;
    if (!XGetEventData(d, &event.xcookie)) continue;
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    std::optional<quint64> flags;
    if (event.xcookie.evtype == XI_RawKeyPress)
      flags = state_.press(raw->detail);
    else if (event.xcookie.evtype == XI_RawKeyRelease)
      flags = state_.release(raw->detail);
    // `raw` points into this data, so it is freed only once the flags are computed, and before the
    // handler runs.
    XFreeEventData(d, &event.xcookie);
    if (flags && handler_) handler_(FlagsChangedEvent{*flags, arrived});
  }
}

bool X11ModifierSource::controlShiftSwitchesLayout() const {
  Display* d = dpy(display_);
  // True means the atom is not created: None says that no client has ever named this property.
  const Atom rulesNames = XInternAtom(d, "_XKB_RULES_NAMES", True);
  if (rulesNames == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, DefaultRootWindow(d), rulesNames, 0, 4096, False, XA_STRING, &type, &format, &count,
                         &after, &data) != Success || !data)
    return false;
  // rules, model, layout, variant, options: NUL-separated.
  const QList<QByteArray> names = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count)).split('\0');
  XFree(data);
  if (names.size() < 5) return false;
  // "grp:ctrl_shift_toggle" matches, "grp:alt_shift_toggle" does not. Empty fields keep their
  // place in the split, so the options stay at index 4.
  for (const QByteArray& option : names.at(4).split(','))
    if (option.startsWith("grp:") && option.contains("ctrl") && option.contains("shift")) return true;
  return false;
}

}  // namespace platform::qt
