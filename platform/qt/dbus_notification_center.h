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

  // Shows a notification now; the id the server gave it, 0 when it failed.
  uint show(const UserNotification& notification);

 private slots:
  void onActionInvoked(uint id, const QString& actionKey);
  void onNotificationClosed(uint id, uint reason);

 private:
  std::function<bool()> inFront_;
  NotificationCenterDelegate* delegate_ = nullptr;
  std::map<uint, UserNotification> shown_;
};

}  // namespace platform::qt
