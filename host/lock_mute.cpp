#include "host/lock_mute.h"

#include "host/texts.h"

#include <QTimer>

namespace host {

LockMute::LockMute(platform::Application& application, platform::SystemLog& log, Hooks hooks)
    : application_(application), log_(log), hooks_(std::move(hooks)) {}

void LockMute::start() {
  const std::weak_ptr<LockMute> weak = weak_from_this();
  platform::SessionHandlers handlers;
  handlers.locked = [weak] {
    if (auto self = weak.lock()) {
      self->locked_ = true;
      self->leave(Reason::Lock);
    }
  };
  handlers.unlocked = [weak] {
    if (auto self = weak.lock()) {
      self->locked_ = false;
      self->comeBackIfHere();
    }
  };
  handlers.aboutToSleep = [weak](std::function<void()> ready) {
    auto self = weak.lock();
    if (!self) return ready();
    self->asleep_ = true;
    self->sleepReady_ = std::move(ready);
    self->leave(Reason::Sleep);
  };
  handlers.woke = [weak] {
    if (auto self = weak.lock()) {
      self->asleep_ = false;
      self->readyForSleep();  // a sleep that never waited for us
      self->comeBackIfHere();
    }
  };
  application_.sessionEvents().watch(std::move(handlers));
}

void LockMute::setMicOpen(bool open) {
  micOpen_ = open;
  // The page has closed it: the machine may sleep now.
  if (!open) readyForSleep();
}

void LockMute::leave(Reason reason) {
  if (!micOpen_ || turnedOff_ || !hooks_.enabled() || !hooks_.toggle()) {
    readyForSleep();
    return;
  }
  turnedOff_ = reason;
  log_.write(reason == Reason::Lock ? texts::kMicOffForLock : texts::kMicOffForSleep);
  // The sleep waits for the page's report, a few seconds at most (logind's
  // own limit is five by default).
  if (sleepReady_)
    QTimer::singleShot(3000, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->readyForSleep();
    });
}

void LockMute::readyForSleep() {
  if (auto ready = std::exchange(sleepReady_, {})) ready();
}

void LockMute::comeBackIfHere() {
  if (locked_ || asleep_) return;
  const auto reason = std::exchange(turnedOff_, std::nullopt);
  if (!reason) return;
  platform::DesktopNotificationHandlers handlers;
  handlers.clicked = [weak = weak_from_this()](const QString& activationToken) {
    if (auto self = weak.lock(); self && self->hooks_.showWindow) self->hooks_.showWindow(activationToken);
  };
  application_.notificationServer().notify(
      {texts::kMicOffTitle, *reason == Reason::Lock ? texts::kMicOffForLockBody : texts::kMicOffForSleepBody, {}, 0},
      std::move(handlers));
}

}  // namespace host
