#pragma once
// The host's share of push: once the UI layer is ready, asks the desktop
// whether notifications may be shown and registers with the system's push
// service; hands the device token to the push client. As the notification
// centre's delegate it shows a notification that arrives while the program
// is in front, and passes a click on one on. Main thread only, except that an
// authorisation's answer may come on any thread.

#include "platform/application.h"
#include "platform/system_log.h"
#include "plugins/push/push_messaging.h"

#include <QByteArray>
#include <QCborMap>

#include <functional>
#include <memory>
#include <optional>

namespace host {

class PushRegistration : public platform::NotificationCenterDelegate,
                         public std::enable_shared_from_this<PushRegistration> {
 public:
  // `push` is the push messaging client; null when there is none. `clicked`
  // gets a clicked notification (its payload and the desktop's activation token).
  PushRegistration(platform::Application& application, platform::SystemLog& log,
                   std::shared_ptr<plugins::PushMessaging> push,
                   std::function<void(const QCborMap& userInfo, const QString& activationToken)> clicked);

  // Runs at each readiness of the UI layer.
  void start();
  // The outcome of the system's registration.
  void didRegister(const QByteArray& deviceToken);
  void didFailToRegister(const QString& description, const QString& fullText);

  void willPresentNotification(const platform::UserNotification& notification,
                               std::function<void(bool show)> completion) override;
  void didReceiveNotificationResponse(const platform::UserNotification& notification,
                                      std::function<void()> completion) override;

  // The device token as text: two lower-case hex digits a byte.
  static QString deviceTokenText(const QByteArray& token);

  // For tests.
  const std::optional<QByteArray>& pendingAPNsToken() const { return pendingAPNsToken_; }
  int registrationRuns() const { return registrationRuns_; }

 private:
  platform::Application& application_;
  platform::SystemLog& log_;
  std::shared_ptr<plugins::PushMessaging> push_;
  std::function<void(const QCborMap&, const QString&)> clicked_;
  std::optional<QByteArray> pendingAPNsToken_;
  int registrationRuns_ = 0;
};

}  // namespace host
