#pragma once
// The `none` backend: there is no push service, and initialisation says so.
// Every other call fails the same way; the host's calls do nothing.

#include "plugins/push/push_messaging.h"

namespace plugins {

class PushMessagingNone : public PushMessaging {
 public:
  QCoro::Task<void> initializeApp() override;
  bool isConfigured() const override { return false; }
  void setBackgroundMessageHandler(std::function<QCoro::Task<void>(RemoteMessage)>) override {}
  QCoro::Task<AuthorizationStatus> requestPermission() override;
  QCoro::Task<void> setForegroundNotificationPresentationOptions(bool, bool, bool) override;
  QCoro::Task<std::optional<QByteArray>> getAPNSToken() override;
  QCoro::Task<std::optional<QString>> getToken() override;
  void onTokenRefresh(std::function<void(const QString&)>) override {}
  void onMessage(MessageHandler) override {}
  void onMessageOpenedApp(MessageHandler) override {}
  QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() override;
  void setDelegate(std::function<void(const std::optional<QString>&)>) override {}
  void setAPNSToken(const QByteArray&) override {}
};

}  // namespace plugins
