#pragma once
// Time as the UI layer's activities see it: waits and the current time.
// Tests drive a manual clock, so no test waits real seconds.

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>

namespace app {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QCoro::Task<void> wait(std::chrono::milliseconds duration) = 0;
  virtual QDateTime now() const = 0;
  // Time that only moves forward (never set back or ahead with the wall
  // clock), for how long ago something happened.
  virtual std::chrono::milliseconds monotonic() const = 0;
};

// Waits on the event loop's timers.
class SystemClock : public Clock {
 public:
  QCoro::Task<void> wait(std::chrono::milliseconds duration) override;
  QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
  std::chrono::milliseconds monotonic() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }
};

}  // namespace app
