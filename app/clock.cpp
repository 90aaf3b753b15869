/*
 * Suspends the caller on a single-shot timer while the event loop keeps running.
 */
#include "app/clock.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace app {

QCoro::Task<void> SystemClock::wait(std::chrono::milliseconds duration) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(duration);
  co_await timer;
}

}  // namespace app
