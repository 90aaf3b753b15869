#pragma once
// The notification centre over org.freedesktop.Notifications (Qt D-Bus).
// Authorisation is granted when a notification server answers and offers
// actions. A notification carries a "default" action and the desktop-entry
// hint; ActionInvoked with "default" on one of our own ids is the click (some
// servers broadcast every client's signals, so other ids are ignored).

#include "platform/notification_center.h"

#include <QDBusInterface>
#include <QObject>

#include <map>
#include <memory>

namespace platform::qt {

class DBusNotificationCenter : public QObject, public NotificationCenter {
  Q_OBJECT
 public:
  // `inFront` tells whether one of the program's windows is active.
  explicit DBusNotificationCenter(std::function<bool()> inFront);

  void setDelegate(NotificationCenterDelegate* delegate) override { delegate_ = delegate; }
  void requestAuthorization(unsigned options, std::function<void(bool, const QString&)> completion) override;
  void deliver(const UserNotification& notification) override;

  // Shows a notification now. The server's answer (the notification's id)
  // comes on a later turn: a slow server never blocks the event loop.
  void show(const UserNotification& notification);
  // Notifications shown and not yet clicked or closed, by the server's id.
  const std::map<uint, UserNotification>& shown() const { return shown_; }

 private slots:
  void onActionInvoked(uint id, const QString& actionKey);
  void onNotificationClosed(uint id, uint reason);

 private:
  std::function<bool()> inFront_;
  NotificationCenterDelegate* delegate_ = nullptr;
  std::map<uint, UserNotification> shown_;
};

}  // namespace platform::qt
