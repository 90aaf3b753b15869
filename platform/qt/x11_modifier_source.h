#pragma once
// The global key monitor's X11 event source: its own display connection,
// read through a QSocketNotifier on the main thread (no polling), with XInput 2.2
// raw key events selected on every root window from the master devices
// (2.2, so events keep coming while another client grabs the keyboard;
// master devices only, so each key arrives once). It observes and never grabs.

#include "platform/modifier_state.h"

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

struct _XDisplay;  // Xlib's Display, named without Xlib's header and its macros

namespace platform::qt {

class X11ModifierSource : public QObject {
  Q_OBJECT
 public:
  // Over a connection already made, which it takes; null (the connection
  // closed) when there is none or it lacks XInput 2.2. May be called on any
  // thread: the connection's round trips need not wait on the main thread.
  // The source belongs to the application's thread and reads no event
  // before listen().
  static std::unique_ptr<X11ModifierSource> open(_XDisplay* display);
  ~X11ModifierSource() override;

  // Starts reading key events; on the application's thread.
  void listen();

  // Called with the flags after each change of the held modifier keys.
  void setHandler(std::function<void(const FlagsChangedEvent&)> handler) { handler_ = std::move(handler); }
  // The X server's keyboard options bind a layout switch to Control+Shift.
  bool controlShiftSwitchesLayout() const;

 private:
  explicit X11ModifierSource(void* display);
  void readEvents();
  void refreshKeyTable();
  void readInitialState();

  void* display_;  // Display*, kept opaque so Xlib's macros stay out of headers
  int xiOpcode_ = 0;
  int xkbEventBase_ = 0;
  ModifierState state_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::function<void(const FlagsChangedEvent&)> handler_;
};

}  // namespace platform::qt
