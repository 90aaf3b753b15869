#pragma once
// org.freedesktop.Notifications over Qt D-Bus: Notify and CloseNotification
// answered asynchronously, ActionInvoked/ActivationToken/NotificationClosed
// routed to the handlers of the ids this program was given. Bodies are
// escaped where the server reads markup; when the server goes or another
// takes its name, its ids are forgotten and their notifications closed.

#include "platform/notification_server.h"

#include <QObject>

#include <functional>
#include <map>
#include <optional>
#include <vector>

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
  void onServerChanged();

 private:
  void askCapabilities();
  void send(const DesktopNotification& notification, DesktopNotificationHandlers handlers);

  struct Shown {
    DesktopNotificationHandlers handlers;
    QString activationToken;
  };
  std::map<uint, Shown> shown_;
  // Whether the server reads the body as markup; unknown until it answers
  // GetCapabilities, and notifications wait for that answer.
  std::optional<bool> bodyMarkup_;
  bool askingCapabilities_ = false;
  std::vector<std::function<void()>> waitingForCapabilities_;
  // Counts the servers seen: answers from one that has gone are dropped.
  quint64 serverGeneration_ = 0;
};

// The image-data hint (iiibiiay) of an image.
QVariant imageDataHint(const QImage& image);

}  // namespace platform::qt
