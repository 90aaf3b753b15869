#pragma once
// The session bus's hand-shake (connect, authenticate, Hello) is a few round
// trips to the bus daemon. The tray item is the host's first use of the bus,
// and on the main thread it waited for them while the first page waited
// behind it. Begun on a helper thread while Qt connects to the display, the
// hand-shake is over, or nearly, when the host first uses the bus: Qt keeps
// one session connection for the whole process, and a thread that asks for it
// while it is being made waits for that one.

#include <thread>

namespace platform::qt {

class SessionBusWarmUp {
 public:
  SessionBusWarmUp();
  // Waits for the hand-shake, which the main thread's first use of the bus
  // has waited for already.
  ~SessionBusWarmUp();
  SessionBusWarmUp(const SessionBusWarmUp&) = delete;
  SessionBusWarmUp& operator=(const SessionBusWarmUp&) = delete;

 private:
  std::thread thread_;
};

}  // namespace platform::qt
