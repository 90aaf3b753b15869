#include "host/unread_count.h"

namespace host {

UnreadCount::UnreadCount(platform::Application& application, TrayMicrophone& tray)
    : application_(application), tray_(tray) {}

void UnreadCount::notificationShown(bool windowActive) {
  if (windowActive) return;
  ++count_;
  showCount();
}

void UnreadCount::windowActivated() {
  if (count_ == 0) return;
  count_ = 0;
  showCount();
}

void UnreadCount::showCount() {
  application_.setLauncherCount(count_);
  tray_.setUnreadCount(count_);
}

}  // namespace host
