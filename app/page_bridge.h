#pragma once
// The meeting screen's side of the page bridge: the handlers the page calls
// and the scripts the program runs in the page (media wrapper, push token,
// microphone toggle, notification taps).

#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace plugins {
class WebViewController;
}

namespace app {

class WebViewScreenState;

class PageBridge {
 public:
  explicit PageBridge(WebViewScreenState& screen) : screen_(screen) {}

  // Gives the page its handlers.
  void attach(plugins::WebViewController* controller);

  QJsonValue micStatusHandler(const QJsonArray& arguments);
  QJsonValue getFCMTokenHandler(const QJsonArray& arguments) const;

  QCoro::Task<void> _injectJitsiPermissionScript(plugins::WebViewController* controller);
  QCoro::Task<void> _injectFCMToken(std::optional<QString> token);
  QCoro::Task<void> _sendKeyToWebView();

  // A push notification's tap: runs the page's handler now, or after the
  // load in progress, whose document does not have it yet.
  void notificationTap(const QCborMap& data);
  // Runs the taps held during a load, once that load completed.
  void runHeldTaps();

 private:
  void runNotificationTapScript(const QCborMap& data);

  WebViewScreenState& screen_;
  QList<QCborMap> heldTaps_;
};

}  // namespace app
