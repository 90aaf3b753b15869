#pragma once
// The UI layer's side of push notifications. Process-wide; never instantiated.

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
};

}  // namespace app
