#include "app/services/push_notification_service.h"

namespace app {

std::optional<QString> PushNotificationService::fcmToken;
std::function<void(const QCborMap&)> PushNotificationService::notificationTapCallback;
std::function<void(const QString&)> PushNotificationService::tokenCallback;

}  // namespace app
