#pragma once
// The notification centre of push notifications over the desktop's
// notification server (DBusNotificationServer). Authorisation is granted when
// a notification server answers GetCapabilities and offers actions. A click
// (the "default" action on one of our own ids) is the notification's response.

#include "platform/notification_center.h"
#include "platform/notification_server.h"

#include <QObject>

#include <functional>
#include <map>

namespace platform::qt {

class DBusNotificationCenter : public QObject, public NotificationCenter {
  Q_OBJECT
 public:
  // `inFront` tells whether one of the program's windows is active.
  DBusNotificationCenter(NotificationServer& server, std::function<bool()> inFront);

  void setDelegate(NotificationCenterDelegate* delegate) override { delegate_ = delegate; }
  void requestAuthorization(std::function<void(bool, const QString&)> completion) override;
  void deliver(const UserNotification& notification) override;

  // Shows a notification now. The server's answer (the notification's id)
  // comes on a later turn: a slow server never blocks the event loop.
  void show(const UserNotification& notification);
  // Notifications shown and not yet clicked or closed, by the server's id.
  const std::map<uint, UserNotification>& shown() const { return shown_; }

 private:
  NotificationServer& server_;
  std::function<bool()> inFront_;
  NotificationCenterDelegate* delegate_ = nullptr;
  std::map<uint, UserNotification> shown_;
};

}  // namespace platform::qt
