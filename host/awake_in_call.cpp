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
    log_.write(texts::kScreenMaySleep);
    return;
  }
  application_.idleInhibitor().hold(texts::kInhibitReason, [weak = weak_from_this()](bool held, const QString& why) {
    auto self = weak.lock();
    if (!self) return;
    if (held)
      self->log_.write(texts::kKeepingAwake);
    else
      self->log_.write(texts::kCannotKeepAwake + why, common::LogLevel::Warning);
  });
}

}  // namespace host
