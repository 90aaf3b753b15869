#include "host/lock_mute.h"

#include "host/texts.h"

#include <QTimer>

namespace host {

LockMute::LockMute(platform::Application& application, platform::SystemLog& log, Hooks hooks)
    : application_(application), log_(log), hooks_(std::move(hooks)) {}

void LockMute::locked() {
  locked_ = true;
  leave(Reason::Lock);
}

void LockMute::unlocked() {
  locked_ = false;
  comeBackIfHere();
}

void LockMute::aboutToSleep(std::function<void()> ready) {
  asleep_ = true;
  sleepReady_ = std::move(ready);
  leave(Reason::Sleep);
}

void LockMute::woke() {
  asleep_ = false;
  readyForSleep();  // a sleep that never waited for us
  comeBackIfHere();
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
      {texts::kMicOffTitle, *reason == Reason::Lock ? texts::kMicOffForLockBody : texts::kMicOffForSleepBody, {}, 0, {}, false},
      std::move(handlers));
}

}  // namespace host
