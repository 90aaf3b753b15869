/*
 * Carries calls both ways over one channel between the screen and the host. attach() installs the
 * handler before it announces readiness; handleHostMessage then picks a branch by method name,
 * passes the work to the bridge, the page, the web view or the notification callback, and replies.
 * A link that arrives before the web view exists waits in pendingUrl, which
 * EmbeddedPage::onWebViewCreated loads. The two status reports go the other way and log a failed
 * answer.
 */
#include "app/host_messages.h"

#include "app/app_context.h"
#include "app/deep_links.h"
#include "app/log.h"
#include "app/services/push_notification_service.h"
#include "app/texts.h"
#include "app/webview_screen_state.h"
#include "common/host_channel.h"
#include "plugins/webview/web_view.h"

#include <stdexcept>

namespace app {
namespace host_channel = common::host_channel;
namespace {

// Raised by the two readers below; handleHostMessage turns it into a "bad-argument" reply with
// this text.
struct BadArgument : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The string entry `key` of a map argument: absent gives none, any other kind fails.
std::optional<QString> optionalStringEntry(const QCborValue& argument, const QString& key) {
  if (!argument.isMap()) throw BadArgument("the argument is not a map");
  const QCborValue value = argument.toMap().value(key);
  // A missing key reads as undefined. An explicit null does not, so it fails below as a wrong
  // kind.
  if (value.isUndefined()) return std::nullopt;
  if (!value.isString()) throw BadArgument(("'" + key + "' is not a string").toStdString());
  return value.toString();
}

// A copy of a map argument whose keys must all be strings.
QCborMap stringKeyedMap(const QCborValue& argument) {
  if (!argument.isMap()) throw BadArgument("the argument is not a map");
  const QCborMap map = argument.toMap();
  // An empty map passes; one key of another kind rejects the whole map.
  for (auto it = map.constBegin(); it != map.constEnd(); ++it)
    if (!it.key().isString()) throw BadArgument("a key of the map is not a string");
  return map;
}

}  // namespace

engine::MethodChannel& HostMessages::hostChannel() {
  // The context's engine must be set before the first use; later calls reuse the channel.
  if (!hostChannel_)
    hostChannel_ = std::make_unique<engine::MethodChannel>(AppContext::current().engine->messenger(),
                                                          QString::fromLatin1(common::host_channel::kName));
  return *hostChannel_;
}

QCoro::Task<void> HostMessages::_initDeepLinks() {
  // Not in the coroutine's body: GCC 12 miscompiles closures declared there (README).
  attach();
  co_return;
}

void HostMessages::attach() {
  hostChannel().setMethodCallHandler([this, alive = screen_.liveness()](const engine::MethodCall& call,
                                                                       engine::MethodChannel::Reply reply) {
    // The token is tested before `this` is touched. A call that comes after the screen is gone
    // still gets an answer.
    if (!alive) {
      reply(engine::MethodResult::success());
      return;
    }
    handleHostMessage(call, std::move(reply));
  });
  // Not awaited: the host's answer is not needed.
  hostChannel().invokeMethod(host_channel::kFlutterReady);
}

void HostMessages::detach() {
  // Without a channel there is no handler to clear, and none is created for it.
  if (hostChannel_) hostChannel_->setMethodCallHandler({});
}

// Takes both parameters by value because they must outlive the co_await. After that wait only the
// reply is used, not the screen.
QCoro::Task<void> HostMessages::handleHostMessage(engine::MethodCall call, engine::MethodChannel::Reply reply) {
  try {
    if (call.method == host_channel::kOnHotkey) {
      const auto key = optionalStringEntry(call.argument, host_channel::kKey);
      // An absent key or another chord does nothing and is still answered with success.
      if (key == host_channel::kChord && screen_.fields().webViewController)
        co_await screen_.bridge()._sendKeyToWebView();
    } else if (call.method == host_channel::kOnDeepLink) {
      const auto text = optionalStringEntry(call.argument, host_channel::kUrl);
      if (text) {
        debugLog(texts::kHostDeepLink + *text);
        const QUrl uri(*text, QUrl::StrictMode);
        if (uri.isValid()) _handleDeepLink(uri);
      }
    } else if (call.method == host_channel::kOnNetworkReturned) {
      screen_.page().onNetworkReturned();
    } else if (call.method == host_channel::kOnStopScreenShare) {
      if (screen_.fields().webViewController) screen_.fields().webViewController->stopDisplayCapture();
    } else if (call.method == host_channel::kOnNotification) {
      const QCborMap data = stringKeyedMap(call.argument);
      debugLog(texts::kHostNotification + mapText(data));
      if (PushNotificationService::notificationTapCallback) PushNotificationService::notificationTapCallback(data);
    }
  } catch (const std::exception& error) {
    // Any std::exception from the branches ends here, not just BadArgument. Returning at once
    // keeps the success reply from following.
    reply(engine::MethodResult::error(QStringLiteral("bad-argument"), QString::fromUtf8(error.what())));
    co_return;
  }
  // Unknown methods and invalid links also end in success.
  reply(engine::MethodResult::success());
}

void HostMessages::_handleDeepLink(const QUrl& uri) {
  const auto pageUrl = convertDeepLinkToWebUrl(uri);
  if (!pageUrl) return;
  debugLog(texts::kDeepLink + uri.toString(QUrl::FullyEncoded) + QStringLiteral(" → ") + *pageUrl);
  ScreenFields& fields = screen_.fields();
  if (!fields.webViewController) {
    // A newer link replaces one still waiting, so only the last is loaded.
    fields.pendingUrl = *pageUrl;
    return;
  }
  fields.webViewController->loadUrl(QUrl(*pageUrl, QUrl::StrictMode));
}

QCoro::Task<void> HostMessages::_updateMicStatus(bool muted) {
  // Arguments are built before co_await (README: "GCC 12 and coroutines").
  const QString method = host_channel::kUpdateMicStatus;
  const QCborMap argument = host_channel::micStatusArgument(muted);
  const engine::MethodResult result = co_await hostChannel().call(method, argument);
  if (!result.isSuccess())
    errorLog(texts::kUpdateMicStatusFailed + result.error().code + QStringLiteral(": ") + result.error().message);
}

QCoro::Task<void> HostMessages::_updateScreenShareStatus(bool sharing) {
  const QString method = host_channel::kUpdateScreenShareStatus;
  const QCborMap argument = host_channel::screenShareArgument(sharing);
  const engine::MethodResult result = co_await hostChannel().call(method, argument);
  // EmbeddedPage does not await this task, so there a failure shows only in the log.
  if (!result.isSuccess())
    errorLog(texts::kShareStatusFailed + result.error().code + QStringLiteral(": ") + result.error().message);
}

}  // namespace app
