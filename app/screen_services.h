#pragma once
// The meeting screen's entry points into what runs beside the page: the
// run-time permission request, the daily update check and push start-up.

#include <QCoro/QCoroTask>

namespace app {

class WebViewScreenState;

class ScreenServices {
 public:
  explicit ScreenServices(WebViewScreenState& screen) : screen_(screen) {}

  QCoro::Task<void> _requestPermissions();
  QCoro::Task<void> _checkForUpdates();
  QCoro::Task<void> _initPushNotifications();

 private:
  WebViewScreenState& screen_;
};

}  // namespace app
