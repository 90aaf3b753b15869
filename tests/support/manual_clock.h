/*
 * Lets coroutines wait without real time passing: a wait suspends its coroutine and files it with
 * a due time, and moving the clock resumes those that fall due, on the caller's stack. Wall time
 * and monotonic time are held apart, so setting the wall clock wakes nobody.
 */
#pragma once
// A clock the test moves by hand. Each wait is journalled.

#include "app/clock.h"

#include <QStringList>

#include <coroutine>
#include <vector>

namespace testing_support {

class ManualClock : public app::Clock {
 public:
  explicit ManualClock(QStringList* journal = nullptr) : journal_(journal) {}

  QCoro::Task<void> wait(std::chrono::milliseconds duration) override {
    if (journal_) journal_->append(QStringLiteral("clock.wait %1").arg(duration.count()));
    co_await Sleeper{this, now_.addMSecs(duration.count())};
  }
  QDateTime now() const override { return now_; }
  // Moved only by advance(): setNow() is the wall clock being set.
  std::chrono::milliseconds monotonic() const override { return monotonic_; }

  void setNow(const QDateTime& now) { now_ = now; }
  // Moves time on, resuming every wait that falls due, earliest first.
  void advance(std::chrono::milliseconds by) {
    const QDateTime target = now_.addMSecs(by.count());
    const std::chrono::milliseconds monotonicTarget = monotonic_ + by;
    // Searched afresh each round, because a resumed coroutine may wait again: one that waits 30 ms
    // in a loop is resumed at 30, 60 and 90 within an advance of 100.
    for (;;) {
      auto due = std::min_element(sleepers_.begin(), sleepers_.end(),
                                  [](const auto& a, const auto& b) { return a.due < b.due; });
      if (due == sleepers_.end() || due->due > target) break;
      // Zero when setNow() has already moved the wall clock past the due time.
      monotonic_ += std::chrono::milliseconds(std::max<qint64>(0, now_.msecsTo(due->due)));
      now_ = std::max(now_, due->due);
      auto handle = due->handle;
      // Removed before resuming, since the coroutine may add a new entry and move the vector.
      sleepers_.erase(due);
      handle.resume();
    }
    now_ = target;
    monotonic_ = monotonicTarget;
  }
  size_t waiting() const { return sleepers_.size(); }

 private:
  std::chrono::milliseconds monotonic_{0};
  struct Entry {
    QDateTime due;
    std::coroutine_handle<> handle;
  };
  struct Sleeper {
    ManualClock* clock;
    QDateTime due;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { clock->sleepers_.push_back({due, h}); }
    void await_resume() const noexcept {}
  };

  QStringList* journal_;
  QDateTime now_ = QDateTime::fromString(QStringLiteral("2026-12-15T12:00:00Z"), Qt::ISODate);
  std::vector<Entry> sleepers_;
};

}  // namespace testing_support
