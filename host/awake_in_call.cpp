#include "host/awake_in_call.h"

#include "host/texts.h"

namespace host {

AwakeInCall::AwakeInCall(platform::Application& application, platform::SystemLog& log)
    : application_(application), log_(log) {}

void AwakeInCall::setMicOpen(bool open) {
  micOpen_ = open;
  update();
}

void AwakeInCall::setPageAudible(bool audible) {
  audible_ = audible;
  update();
}

void AwakeInCall::update() {
  const bool wanted = micOpen_ || audible_;
  if (wanted == holding_) return;
  holding_ = wanted;
  if (!wanted) {
    application_.idleInhibitor().release();
    // Only a hold the desktop granted has anything to give back.
    if (std::exchange(granted_, false)) log_.write(texts::kScreenMaySleep);
    return;
  }
  application_.idleInhibitor().hold(texts::kInhibitReason, [weak = weak_from_this()](bool held, const QString& why) {
    auto self = weak.lock();
    // An answer that comes after the call ended is no longer news.
    if (!self || !self->holding_) return;
    self->granted_ = held;
    if (held)
      self->log_.write(texts::kKeepingAwake);
    else
      self->log_.write(texts::kCannotKeepAwake + why, common::LogLevel::Warning);
  });
}

}  // namespace host
