#pragma once
// Keeps the screen awake (no screen saver, no blanking, no idle lock) while
// held. Main thread only.

#include <QString>

#include <functional>

namespace platform {

class IdleInhibitor {
 public:
  virtual ~IdleInhibitor() = default;
  // Asks the desktop to keep the screen awake for `reason`; `done` says
  // whether it does, and why not. Holding twice holds once.
  virtual void hold(const QString& reason, std::function<void(bool held, const QString& why)> done) = 0;
  // Lets the screen sleep again; nothing when nothing is held.
  virtual void release() = 0;
};

}  // namespace platform
