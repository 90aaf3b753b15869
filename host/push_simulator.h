#pragma once
// The `simulator` push backend of the test program: a push service of our
// own inside the process, driven from outside over the session bus
// (service "ru.korvel.meet.PushSimulator", object "/PushSimulator"). It hands
// out a device token when the host registers for remote notifications, a
// registration token once the device token was handed to it, refreshes on
// request, and delivers remote notifications through the notification
// centre. Never part of the default program.

#include "platform/notification_center.h"
#include "plugins/push/push_messaging.h"

#include <QObject>

#include <vector>

namespace host {

class PushSimulator : public QObject, public plugins::PushMessaging {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "ru.korvel.meet.PushSimulator")
 public:
  PushSimulator();

  // Connects the simulator to the platform's notification centre and registers on the bus.
  void attach(platform::NotificationCenter* center);
  // The device token the system hands out on registration.
  static QByteArray deviceToken() { return QByteArray::fromHex("c0ffee0001020304"); }

  QCoro::Task<void> initializeApp() override;
  bool isConfigured() const override { return configured_; }
  void setBackgroundMessageHandler(std::function<QCoro::Task<void>(plugins::RemoteMessage)>) override {}
  QCoro::Task<plugins::AuthorizationStatus> requestPermission() override;
  QCoro::Task<void> setForegroundNotificationPresentationOptions(bool, bool, bool) override;
  QCoro::Task<std::optional<QByteArray>> getAPNSToken() override;
  QCoro::Task<std::optional<QString>> getToken() override;
  void onTokenRefresh(std::function<void(const QString&)> listener) override;
  void onMessage(MessageHandler listener) override;
  void onMessageOpenedApp(MessageHandler listener) override;
  QCoro::Task<std::optional<plugins::RemoteMessage>> getInitialMessage() override;
  void setDelegate(std::function<void(const std::optional<QString>&)> delegate) override;
  void setAPNSToken(const QByteArray& token) override;

 public slots:
  // Driven over the bus.
  Q_SCRIPTABLE void RefreshToken(const QString& token);
  Q_SCRIPTABLE void Deliver(const QString& title, const QString& body, const QString& dataJson);

 private:
  platform::NotificationCenter* center_ = nullptr;
  bool configured_ = false;
  std::optional<QByteArray> apnsToken_;
  QString registrationToken_ = QStringLiteral("sim-fcm-token-0001");
  std::optional<plugins::RemoteMessage> launchMessage_;
  std::vector<std::function<void(const QString&)>> refreshListeners_;
  std::vector<MessageHandler> messageListeners_;
  std::function<void(const std::optional<QString>&)> delegate_;
};

}  // namespace host
