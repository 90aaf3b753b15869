#pragma once
// org.freedesktop.Notifications over Qt D-Bus: Notify and CloseNotification
// answered asynchronously, ActionInvoked/ActivationToken/NotificationClosed
// routed to the handlers of the ids this program was given.

#include "platform/notification_server.h"

#include <QObject>

#include <map>

namespace platform::qt {

class DBusNotificationServer : public QObject, public NotificationServer {
  Q_OBJECT
 public:
  DBusNotificationServer();

  void notify(const DesktopNotification& notification, DesktopNotificationHandlers handlers) override;
  void close(uint id) override;

 private slots:
  void onActionInvoked(uint id, const QString& actionKey);
  void onActivationToken(uint id, const QString& token);
  void onNotificationClosed(uint id, uint reason);

 private:
  struct Shown {
    DesktopNotificationHandlers handlers;
    QString activationToken;
  };
  std::map<uint, Shown> shown_;
};

// The image-data hint (iiibiiay) of an image.
QVariant imageDataHint(const QImage& image);

}  // namespace platform::qt
