// The meeting screen's end of the host channel: attaching, readiness, and
// the three messages the host sends.

#include "app/deep_links.h"
#include "app/log.h"
#include "app/services/push_notification_service.h"
#include "app/webview_screen_state.h"

#include <QCborArray>

#include <stdexcept>

namespace app {
namespace {

struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The string entry `key` of a map argument: absent gives none, any other kind fails.
std::optional<QString> optionalStringEntry(const QCborValue& argument, const QString& key) {
  if (!argument.isMap()) throw BadArgument("the argument is not a map");
  const QCborValue value = argument.toMap().value(key);
  if (value.isUndefined()) return std::nullopt;
  if (!value.isString()) throw BadArgument(("'" + key + "' is not a string").toStdString());
  return value.toString();
}

// A copy of a map argument whose keys must all be strings.
QCborMap stringKeyedMap(const QCborValue& argument) {
  if (!argument.isMap()) throw BadArgument("the argument is not a map");
  const QCborMap map = argument.toMap();
  for (auto it = map.constBegin(); it != map.constEnd(); ++it)
    if (!it.key().isString()) throw BadArgument("a key of the map is not a string");
  return map;
}

}  // namespace

QCoro::Task<void> WebViewScreenState::_initDeepLinks() {
  _initMacOSDeepLinks();
  co_return;
}

void WebViewScreenState::_initMacOSDeepLinks() {
  hostChannel().setMethodCallHandler([this, alive = alive_](const engine::MethodCall& call,
                                                           engine::MethodChannel::Reply reply) {
    if (!*alive) {
      reply(engine::MethodResult::success());
      return;
    }
    handleHostMessage(call, std::move(reply));
  });
  // Not awaited: the host's answer is not needed.
  hostChannel().invokeMethod(QStringLiteral("flutterReady"));
}

QCoro::Task<void> WebViewScreenState::handleHostMessage(engine::MethodCall call,
                                                        engine::MethodChannel::Reply reply) {
  const auto alive = alive_;
  try {
    if (call.method == QLatin1String("onHotkey")) {
      const auto key = optionalStringEntry(call.argument, QStringLiteral("key"));
      if (key == QLatin1String("ctrl+shift") && _webViewController) co_await _sendKeyToWebView();
    } else if (call.method == QLatin1String("onDeepLink")) {
      const auto text = optionalStringEntry(call.argument, QStringLiteral("url"));
      if (text) {
        debugLog(QStringLiteral("macOS deep link получен: ") + *text);
        const QUrl uri(*text, QUrl::StrictMode);
        if (uri.isValid()) _handleDeepLink(uri);
      }
    } else if (call.method == QLatin1String("onNotification")) {
      const QCborMap data = stringKeyedMap(call.argument);
      debugLog(QStringLiteral("macOS notification получен: ") + mapText(data));
      if (PushNotificationService::notificationTapCallback) PushNotificationService::notificationTapCallback(data);
    }
  } catch (const std::exception& error) {
    reply(engine::MethodResult::error(QStringLiteral("bad-argument"), QString::fromUtf8(error.what())));
    co_return;
  }
  reply(engine::MethodResult::success());
}

std::optional<QString> WebViewScreenState::_convertDeepLinkToWebUrl(const QUrl& uri) const {
  return convertDeepLinkToWebUrl(uri);
}

void WebViewScreenState::_handleDeepLink(const QUrl& uri) {
  const auto pageUrl = _convertDeepLinkToWebUrl(uri);
  if (!pageUrl) return;
  debugLog(QStringLiteral("Deep link получен: ") + uri.toString(QUrl::FullyEncoded) + QStringLiteral(" → ") +
           *pageUrl);
  if (!_webViewController) {
    _pendingUrl = *pageUrl;
    return;
  }
  _webViewController->loadUrl(QUrl(*pageUrl, QUrl::StrictMode));
}

}  // namespace app
