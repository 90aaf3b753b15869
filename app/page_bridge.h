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
  // load in progress, whose document does not have it yet. One tap waits at
  // the most: a later one replaces it, and it is dropped when the load fails
  // or does not complete within 30 s (each with a line).
  void notificationTap(const QCborMap& data);
  // Runs the tap held during a load, once that load completed.
  void runHeldTaps();
  // Drops the held tap, if any, with `line` (%1: its data).
  void dropHeldTap(const QString& line);

 private:
  void runNotificationTapScript(const QCborMap& data);
  QCoro::Task<void> expireHeldTap(quint64 generation);

  WebViewScreenState& screen_;
  std::optional<QCborMap> heldTap_;
  quint64 heldGeneration_ = 0;
};

}  // namespace app
