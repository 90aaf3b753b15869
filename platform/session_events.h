#pragma once
// What the desktop says about the session the program runs in: the screen
// was locked or unlocked, the machine is about to sleep or woke. Main thread only.

#include <functional>

namespace platform {

struct SessionHandlers {
  std::function<void()> locked;
  std::function<void()> unlocked;
  // The machine is about to sleep. The sleep waits (a few seconds at most)
  // until `ready` is called: what must happen before it happens first.
  std::function<void(std::function<void()> ready)> aboutToSleep;
  std::function<void()> woke;
};

class SessionEvents {
 public:
  virtual ~SessionEvents() = default;
  // Starts watching; a desktop that says nothing of its session reports nothing.
  virtual void watch(SessionHandlers handlers) = 0;
};

}  // namespace platform
