#pragma once
// The push messaging client. The UI layer drives it (permission, tokens,
// message streams); the host hands it the device token of the system's push
// registration and receives its registration-token reports. Backends: `none`
// in the default program (initialisation fails, so the program runs without
// push) and `simulator`, a push service of our own for tests.
// Main thread only; failures are thrown as std::runtime_error.

#include <QByteArray>
#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace plugins {

struct PushNotificationPart {
  std::optional<QString> title;
  std::optional<QString> body;
};

struct RemoteMessage {
  std::optional<QString> messageId;
  std::optional<PushNotificationPart> notification;
  QCborMap data;
};

enum class AuthorizationStatus { NotDetermined, Denied, Authorized, Provisional };

class PushMessaging {
 public:
  static constexpr char kKey[] = "push_messaging";
  static constexpr char kName[] = "push messaging plug-in";
  virtual ~PushMessaging() = default;

  // Initialises the client with its default configuration.
  virtual QCoro::Task<void> initializeApp() = 0;
  // Whether initialisation has succeeded (the default instance exists).
  virtual bool isConfigured() const = 0;

  // The UI layer's side.
  using MessageHandler = std::function<void(const RemoteMessage&)>;
  virtual void setBackgroundMessageHandler(std::function<QCoro::Task<void>(RemoteMessage)> handler) = 0;
  // Asks whether notifications (alerts with sound and a count) may be shown.
  virtual QCoro::Task<AuthorizationStatus> requestPermission() = 0;
  virtual QCoro::Task<void> setForegroundNotificationPresentationOptions(bool alert, bool badge, bool sound) = 0;
  virtual QCoro::Task<std::optional<QByteArray>> getAPNSToken() = 0;
  virtual QCoro::Task<std::optional<QString>> getToken() = 0;
  // Each call subscribes one more listener, for the life of the process.
  virtual void onTokenRefresh(std::function<void(const QString&)> listener) = 0;
  virtual void onMessage(MessageHandler listener) = 0;
  virtual void onMessageOpenedApp(MessageHandler listener) = 0;
  virtual QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() = 0;

  // The host's side.
  virtual void setDelegate(std::function<void(const std::optional<QString>& token)> registrationToken) = 0;
  virtual void setAPNSToken(const QByteArray& token) = 0;
};

// As the log names it.
inline QString toText(AuthorizationStatus status) {
  switch (status) {
    case AuthorizationStatus::NotDetermined: return QStringLiteral("AuthorizationStatus.notDetermined");
    case AuthorizationStatus::Denied: return QStringLiteral("AuthorizationStatus.denied");
    case AuthorizationStatus::Authorized: return QStringLiteral("AuthorizationStatus.authorized");
    case AuthorizationStatus::Provisional: return QStringLiteral("AuthorizationStatus.provisional");
  }
  return {};
}

}  // namespace plugins
