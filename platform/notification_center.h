#pragma once
// The user-notification centre: asks for authorisation, shows notifications,
// and reports to its delegate how one that arrives while the program is in
// front should be presented and which one the user clicked. Main thread only,
// except that an authorisation's completion may come on any thread.

#include <QCborMap>
#include <QString>

#include <functional>

namespace platform {

struct UserNotification {
  QString title;
  QString body;
  QCborMap userInfo;
  // On a clicked notification: the desktop's token for bringing a window forward.
  QString activationToken;
};

class NotificationCenterDelegate {
 public:
  virtual ~NotificationCenterDelegate() = default;
  // A notification arrives while the program is in front; answer whether to show it.
  virtual void willPresentNotification(const UserNotification& notification,
                                       std::function<void(bool show)> completion) = 0;
  // The user clicked a notification.
  virtual void didReceiveNotificationResponse(const UserNotification& notification,
                                              std::function<void()> completion) = 0;
};

class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  virtual void setDelegate(NotificationCenterDelegate* delegate) = 0;
  // Whether notifications can be shown, and clicked.
  virtual void requestAuthorization(std::function<void(bool granted, const QString& error)> completion) = 0;
  // Delivers a notification that came from outside (a remote notification):
  // presented through the delegate while the program is in front, shown as is otherwise.
  virtual void deliver(const UserNotification& notification) = 0;
};

}  // namespace platform
