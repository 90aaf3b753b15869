/*
 * Connects the program to the push client: registers the message handlers, asks for permission,
 * fetches the registration token and passes tokens and taps to two static callbacks. initialize()
 * drives it all but only starts the token loop, which may still be polling after initialize() has
 * returned. Callbacks are looked up when an event arrives, so set them before initialize(): a
 * token that comes while tokenCallback is empty is kept in fcmToken but not delivered later.
 */
#include "app/services/push_notification_service.h"

#include "app/app_context.h"
#include "app/log.h"
#include "app/texts.h"

#include <chrono>
#include <stdexcept>

namespace app {

using namespace std::chrono_literals;

std::optional<QString> PushNotificationService::fcmToken;
std::function<void(const QCborMap&)> PushNotificationService::notificationTapCallback;
std::function<void(const QString&)> PushNotificationService::tokenCallback;

namespace {

QString orNull(const std::optional<QString>& text) { return text ? *text : QStringLiteral("null"); }

}  // namespace

std::shared_ptr<plugins::PushMessaging> PushNotificationService::_messaging() {
  auto messaging = AppContext::current().require<plugins::PushMessaging>();
  return messaging;
}

QCoro::Task<void> PushNotificationService::initialize() {
  auto messaging = _messaging();
  messaging->setBackgroundMessageHandler(&firebaseMessagingBackgroundHandler);
  co_await _requestPermission();
  co_await messaging->setForegroundNotificationPresentationOptions(true, true, true);
  // Not awaited: the loop can wait about 30 s for a device token, and the handlers below would be
  // registered only after that. It logs its own failures, so they do not reach the caller of
  // initialize().
  _fetchFCMToken();
  messaging->onTokenRefresh([](const QString& token) {
    fcmToken = token;
    debugLog(texts::kTokenRefreshed + token);
    if (tokenCallback) tokenCallback(token);
  });
  messaging->onMessage(&_handleForegroundMessage);
  messaging->onMessageOpenedApp(&_handleNotificationTap);
  const std::optional<plugins::RemoteMessage> initial = co_await messaging->getInitialMessage();
  if (initial) {
    // Not awaited: the launching notification is handled two seconds later.
    [](plugins::RemoteMessage message) -> QCoro::Task<void> {
      // The message is a by-value parameter and so lives in the coroutine's frame; a capture would
      // go with the temporary lambda before the wait is over.
      co_await AppContext::current().clock->wait(2s);
      _handleNotificationTap(message);
    }(*initial);
  }
}

QCoro::Task<void> PushNotificationService::_requestPermission() {
  // No temporaries inside co_await (README: "GCC 12 and coroutines").
  const auto messaging = _messaging();
  const plugins::AuthorizationStatus status = co_await messaging->requestPermission();
  debugLog(texts::kPermissionStatus + plugins::toText(status));
}

void PushNotificationService::_fetchFCMToken() { _fetchFCMTokenAsync(); }

QCoro::Task<void> PushNotificationService::_fetchFCMTokenAsync() {
  try {
    auto messaging = _messaging();
    // 15 attempts with a 2 s wait after each, the last included: about 30 s before giving up.
    for (int attempt = 1; attempt <= kTokenAttempts; ++attempt) {
      const std::optional<QByteArray> apnsToken = co_await messaging->getAPNSToken();
      if (apnsToken) {
        debugLog(texts::kDeviceTokenReceived);
        const std::optional<QString> token = co_await messaging->getToken();
        fcmToken = token;
        debugLog(texts::kToken + orNull(token));
        if (tokenCallback) {
          // Without a callback a missing token is only logged as "null"; with one it ends in the
          // catch below. Either way the loop does not try again.
          if (!token) throw std::runtime_error("the client gave no registration token");
          tokenCallback(*token);
        }
        co_return;
      }
      co_await AppContext::current().clock->wait(2s);
      // Progress is logged at attempts 5, 10 and 15, that is after 10, 20 and 30 s.
      if (attempt % 5 == 0) debugLog(texts::kWaitingForDeviceToken.arg(2 * attempt));
    }
    errorLog(texts::kNoDeviceToken);
  } catch (const std::exception& error) {
    errorLog(texts::kTokenFailed + QString::fromUtf8(error.what()));
  }
}

void PushNotificationService::_handleForegroundMessage(const plugins::RemoteMessage& message) {
  debugLog(texts::kForegroundMessage + orNull(message.messageId));
  debugLog(texts::kMessageTitle + orNull(message.notification ? message.notification->title : std::nullopt));
  debugLog(texts::kMessageBody + orNull(message.notification ? message.notification->body : std::nullopt));
  debugLog(texts::kMessageData + mapText(message.data));
}

void PushNotificationService::_handleNotificationTap(const plugins::RemoteMessage& message) {
  debugLog(texts::kNotificationTap + mapText(message.data));
  if (notificationTapCallback) notificationTapCallback(message.data);
}

QCoro::Task<void> firebaseMessagingBackgroundHandler(plugins::RemoteMessage message) {
  // Unlike _messaging(), this goes on without the client: the message is logged even when there is
  // nothing to initialise.
  auto messaging = AppContext::current().engine->plugin<plugins::PushMessaging>();
  if (messaging) co_await messaging->initializeApp();
  debugLog(texts::kBackgroundMessage + orNull(message.messageId));
}

}  // namespace app
