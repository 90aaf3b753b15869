/*
 * Keeps the log, the tray and one notification in step with the page's capture. setSharing drives
 * all three, while stop merely passes the wish to the page, whose later report brings the marks
 * down. The notification's id arrives asynchronously, so a generation number tells whether an
 * answer still belongs to the current capture.
 */
#include "host/screen_share_mark.h"

#include "host/texts.h"

namespace host {

ScreenShareMark::ScreenShareMark(platform::Application& application, platform::SystemLog& log,
                                 TrayMicrophone& tray, std::function<void()> stop)
    : application_(application), log_(log), tray_(tray), stop_(std::move(stop)) {}

void ScreenShareMark::setSharing(bool sharing) {
  // A repeated report changes nothing, so one capture gives one log line and one notification.
  if (sharing == sharing_) return;
  sharing_ = sharing;
  log_.write(sharing ? texts::kScreenShareStarted : texts::kScreenShareEnded);
  tray_.setScreenShared(sharing);
  if (sharing)
    showNotification();
  else
    closeNotification();
}

void ScreenShareMark::stop() {
  // sharing_ stays true here: the marks remain until the page reports the end through setSharing.
  if (!sharing_) return;
  log_.write(texts::kScreenShareStopAsked);
  if (stop_) stop_();
}

void ScreenShareMark::showNotification() {
  // Showing makes the generation 1, say, and closing makes it 2. An id that then arrives for
  // generation 1 no longer matches, and its notification is closed on arrival.
  const quint64 generation = ++notificationGeneration_;
  platform::DesktopNotificationHandlers handlers;
  const std::weak_ptr<ScreenShareMark> weak = weak_from_this();
  handlers.shown = [weak, generation](uint id) {
    auto self = weak.lock();
    if (!self || !id) return;
    // The capture ended (or began again) before the server answered.
    if (generation != self->notificationGeneration_ || !self->sharing_) {
      self->application_.notificationServer().close(id);
      return;
    }
    self->notificationId_ = id;
  };
  handlers.acted = [weak] {
    if (auto self = weak.lock()) self->stop();
  };
  // The generation check keeps the closing of an earlier notification from clearing the id of a
  // newer one.
  handlers.closed = [weak, generation] {
    // Dismissed by the person: the tray still marks the capture.
    if (auto self = weak.lock(); self && generation == self->notificationGeneration_) self->notificationId_ = 0;
  };
  application_.notificationServer().notify(
      {texts::kScreenShownTitle, texts::kScreenShownBody, {}, 0, texts::kStopScreenShare, true}, std::move(handlers));
}

void ScreenShareMark::closeNotification() {
  // Raised even when no id is known yet: this is what makes a late shown answer close its own
  // notification.
  ++notificationGeneration_;
  if (const uint id = std::exchange(notificationId_, 0)) application_.notificationServer().close(id);
}

}  // namespace host
