/*
 * Carries calls both ways between the page and the meeting screen: attach() registers the handlers
 * the page calls with JSON arguments, and the other methods evaluate scripts through a web view
 * controller. A notification tap that arrives during a load waits in heldTap_ until the load
 * completes, a later tap replaces it, or it is dropped. Coroutines here can resume after the
 * screen has gone, so members may be touched after a wait only behind a liveness check.
 */
#include "app/page_bridge.h"

#include "app/app_context.h"
#include "app/log.h"
#include "app/page_scripts.h"
#include "app/services/push_notification_service.h"
#include "app/texts.h"
#include "app/webview_screen_state.h"
#include "plugins/webview/web_view.h"

#include <QJsonObject>

#include <stdexcept>

namespace app {

// The handlers capture this, so the bridge must outlive their registration.
void PageBridge::attach(plugins::WebViewController* controller) {
  controller->addJavaScriptHandler(QString::fromLatin1(page_scripts::kMicStatusHandler),
                                   [this](const QJsonArray& args) { return micStatusHandler(args); });
  controller->addJavaScriptHandler(QString::fromLatin1(page_scripts::kTokenHandler),
                                   [this](const QJsonArray& args) { return getFCMTokenHandler(args); });
}

// Arguments that do not start with an object are ignored. {"muted": false} passes on false, {}
// passes on true, and {"muted": 1} throws.
QJsonValue PageBridge::micStatusHandler(const QJsonArray& arguments) {
  if (arguments.isEmpty() || !arguments.first().isObject()) return QJsonValue::Null;
  const QJsonValue muted = arguments.first().toObject().value(QStringLiteral("muted"));
  bool value = true;  // absent or null: the microphone counts as off
  if (muted.isBool())
    value = muted.toBool();
  else if (!muted.isNull() && !muted.isUndefined())
    throw std::invalid_argument("'muted' is not a boolean");
  screen_.hostMessages()._updateMicStatus(value);
  return QJsonValue::Null;
}

QJsonValue PageBridge::getFCMTokenHandler(const QJsonArray&) const {
  // Without a token the page still gets both members, with token set to null.
  const auto& token = PushNotificationService::fcmToken;
  return QJsonObject{{QStringLiteral("token"), token ? QJsonValue(*token) : QJsonValue(QJsonValue::Null)},
                     {QStringLiteral("platform"), QString::fromLatin1(page_scripts::kPlatformName)}};
}

QCoro::Task<void> PageBridge::_injectJitsiPermissionScript(plugins::WebViewController* controller) {
  co_await controller->evaluateJavascript(page_scripts::kMediaPermissionScript);
}

QCoro::Task<void> PageBridge::_injectFCMToken(std::optional<QString> token) {
  plugins::WebViewController* controller = screen_.fields().webViewController;
  if (!token || !controller) co_return;
  // A named local keeps the script alive in the coroutine frame until the evaluation ends.
  const QString script = page_scripts::fcmTokenScript(*token);
  co_await controller->evaluateJavascript(script);
}

QCoro::Task<void> PageBridge::_sendKeyToWebView() {
  plugins::WebViewController* controller = screen_.fields().webViewController;
  if (!controller) co_return;
  co_await controller->evaluateJavascript(page_scripts::kToggleAudioScript);
}

void PageBridge::notificationTap(const QCborMap& data) {
  debugLog(texts::kTapNavigation + mapText(data));
  // Without a controller the tap is logged but neither run nor held.
  if (!screen_.fields().webViewController) return;
  if (screen_.fields().isLoading) {
    if (heldTap_) warningLog(texts::kTapReplaced.arg(mapText(*heldTap_)));
    heldTap_ = data;
    // The new generation disarms the timers of earlier taps. If tap 1 is replaced by tap 2 after
    // 20 s, the first timer ends at 30 s, finds generation 2 and leaves the tap alone; the second
    // ends at 50 s.
    expireHeldTap(++heldGeneration_);
    return;
  }
  runNotificationTapScript(data);
}

QCoro::Task<void> PageBridge::expireHeldTap(quint64 generation) {
  using namespace std::chrono_literals;
  const Liveness::Token alive = screen_.liveness();
  co_await AppContext::current().clock->wait(30s);
  // The token is tested first, so no member is read once the screen is gone.
  if (alive && heldTap_ && heldGeneration_ == generation) dropHeldTap(texts::kTapDroppedTimeout);
}

void PageBridge::dropHeldTap(const QString& line) {
  if (!heldTap_) return;
  warningLog(line.arg(mapText(*heldTap_)));
  heldTap_.reset();
}

void PageBridge::runHeldTaps() {
  // The slot is emptied before the script runs, so a held tap runs once and its timer later finds
  // nothing to drop.
  if (const std::optional<QCborMap> tap = std::exchange(heldTap_, std::nullopt)) runNotificationTapScript(*tap);
}

void PageBridge::runNotificationTapScript(const QCborMap& data) {
  const QString json = mapText(data);
  // Not awaited: a later script may be requested while this one runs.
  screen_.fields().webViewController->evaluateJavascript(page_scripts::notificationTapScript(json));
}

}  // namespace app
