// The meeting screen's side of the page bridge: the two handlers the page
// calls and the scripts the program evaluates in the page.

#include "app/app_context.h"
#include "app/log.h"
#include "app/page_bridge.h"
#include "app/services/push_notification_service.h"
#include "app/webview_screen_state.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonObject>

#include <stdexcept>

namespace app {

QJsonValue WebViewScreenState::micStatusHandler(const QJsonArray& arguments) {
  if (arguments.isEmpty() || !arguments.first().isObject()) return QJsonValue::Null;
  const QJsonValue muted = arguments.first().toObject().value(QStringLiteral("muted"));
  bool value = true;  // absent or null: the microphone counts as off
  if (muted.isBool())
    value = muted.toBool();
  else if (!muted.isNull() && !muted.isUndefined())
    throw std::invalid_argument("'muted' is not a boolean");
  _updateMicStatus(value);
  return QJsonValue::Null;
}

QJsonValue WebViewScreenState::getFCMTokenHandler(const QJsonArray&) const {
  const auto& token = PushNotificationService::fcmToken;
  return QJsonObject{{QStringLiteral("token"), token ? QJsonValue(*token) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("platform"), QString::fromLatin1(page_bridge::kPlatformName)}};
}

QCoro::Task<void> WebViewScreenState::_updateMicStatus(bool muted) {
  // Arguments are built before co_await: GCC 12 miscompiles temporaries inside it.
  const QString method = QStringLiteral("updateMicStatus");
  const QCborMap argument{{QStringLiteral("muted"), muted}};
  const engine::MethodResult result = co_await hostChannel().call(method, argument);
  if (!result.isSuccess())
    debugLog(QStringLiteral("updateMicStatus failed: ") + result.error().code + QStringLiteral(": ") +
             result.error().message);
}

QCoro::Task<void> WebViewScreenState::_injectJitsiPermissionScript(plugins::WebViewController* controller) {
  co_await controller->evaluateJavascript(page_bridge::kMediaPermissionScript);
}

QCoro::Task<void> WebViewScreenState::_injectFCMToken(std::optional<QString> token) {
  if (!token || !_webViewController) co_return;
  const QString script = page_bridge::fcmTokenScript(*token);
  co_await _webViewController->evaluateJavascript(script);
}

QCoro::Task<void> WebViewScreenState::_sendKeyToWebView() {
  if (!_webViewController) co_return;
  co_await _webViewController->evaluateJavascript(page_bridge::kToggleAudioScript);
}

void WebViewScreenState::notificationTap(const QCborMap& data) {
  debugLog(QStringLiteral("Notification tap → навигация: ") + mapText(data));
  if (!_webViewController) return;
  if (_isLoading) {
    pendingTaps_.append(data);
    return;
  }
  runNotificationTapScript(data);
}

void WebViewScreenState::runNotificationTapScript(const QCborMap& data) {
  const QString json = QString::fromUtf8(QJsonDocument(data.toJsonObject()).toJson(QJsonDocument::Compact));
  // Not awaited: a later script may be requested while this one runs.
  _webViewController->evaluateJavascript(page_bridge::notificationTapScript(json));
}

}  // namespace app
