#pragma once
// The UI layer's side of push notifications: permission, the registration
// token (waiting for the system's device token first), refreshes, messages
// and taps. Process-wide; never instantiated.

#include "plugins/push/push_messaging.h"

#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace app {

class PushNotificationService {
 public:
  PushNotificationService() = delete;

  // The current registration token; written by the token loop and refreshes.
  static std::optional<QString> fcmToken;
  // Installed by the meeting screen.
  static std::function<void(const QCborMap&)> notificationTapCallback;
  static std::function<void(const QString&)> tokenCallback;

  static constexpr int kTokenAttempts = 15;

  // Fails when a client call it waits for fails.
  static QCoro::Task<void> initialize();
  static QCoro::Task<void> _requestPermission();
  static void _fetchFCMToken();
  static QCoro::Task<void> _fetchFCMTokenAsync();
  static void _handleForegroundMessage(const plugins::RemoteMessage& message);
  static void _handleNotificationTap(const plugins::RemoteMessage& message);

 private:
  static std::shared_ptr<plugins::PushMessaging> _messaging();
};

// The client's handler for messages that arrive while the program is in the background.
QCoro::Task<void> firebaseMessagingBackgroundHandler(plugins::RemoteMessage message);

}  // namespace app
