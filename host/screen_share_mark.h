#pragma once
// What the desktop shows while the page shows the screen: the tray's mark and
// its stop item, and one notification with a stop button, all gone when the
// capture ends. A stop asked from either goes to the page. Main thread only.

#include "host/tray_microphone.h"
#include "platform/application.h"
#include "platform/system_log.h"

#include <functional>
#include <memory>

namespace host {

class ScreenShareMark : public std::enable_shared_from_this<ScreenShareMark> {
 public:
  // `stop` asks the page to end its capture.
  ScreenShareMark(platform::Application& application, platform::SystemLog& log, TrayMicrophone& tray,
                  std::function<void()> stop);

  // The page reported its capture running or ended.
  void setSharing(bool sharing);
  bool isSharing() const { return sharing_; }
  // The person asked to stop, from the tray or the notification.
  void stop();

 private:
  void showNotification();
  void closeNotification();

  platform::Application& application_;
  platform::SystemLog& log_;
  TrayMicrophone& tray_;
  std::function<void()> stop_;
  bool sharing_ = false;
  // The notification of the capture running; its id comes on a later turn.
  uint notificationId_ = 0;
  quint64 notificationGeneration_ = 0;
};

}  // namespace host
