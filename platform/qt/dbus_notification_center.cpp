/*
 * Shows user notifications through a NotificationServer and reports clicks to the delegate.
 * deliver first asks the delegate when the program is in front, and show then hands the
 * notification over with handlers that keep shown_ up to date. The server's id is the key that
 * leads from a click back to the full notification.
 */
#include "platform/qt/dbus_notification_center.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform::qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DBusNotificationCenter::DBusNotificationCenter(NotificationServer& server, std::function<bool()> inFront)
    : server_(server), inFront_(std::move(inFront)) {}

void DBusNotificationCenter::requestAuthorization(std::function<void(bool, const QString&)> completion) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  // An error, including no answer within 5000 ms, counts as a refusal with the error's message.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [completion](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QStringList> reply = *w;
    w->deleteLater();
    if (reply.isError()) {
      completion(false, reply.error().message());
      return;
    }
    // Without actions a click could never reach the program.
    const bool actions = reply.value().contains(QStringLiteral("actions"));
    completion(actions, actions ? QString() : QStringLiteral("the notification server offers no actions"));
  });
}

void DBusNotificationCenter::deliver(const UserNotification& notification) {
  // Without a delegate or an inFront_ function the notification is shown directly.
  if (delegate_ && inFront_ && inFront_()) {
    // The completion holds a copy, since the delegate may answer after deliver has returned.
    delegate_->willPresentNotification(notification, [this, notification](bool shown) {
      if (shown) show(notification);
    });
    return;
  }
  show(notification);
}

void DBusNotificationCenter::show(const UserNotification& notification) {
  // The id is known only once the server answers; the handlers find it here.
  auto id = std::make_shared<uint>(0);
  DesktopNotificationHandlers handlers;
  handlers.shown = [this, id, notification](uint given) {
    *id = given;
    if (given) shown_[given] = notification;
  };
  handlers.clicked = [this, id](const QString& activationToken) {
    const auto it = shown_.find(*id);
    if (it == shown_.end()) return;
    // Copied before the erase, which destroys the stored entry. A second click then finds nothing,
    // so the delegate hears of a notification once.
    UserNotification clicked = it->second;
    clicked.activationToken = activationToken;
    shown_.erase(it);
    if (delegate_) delegate_->didReceiveNotificationResponse(clicked, [] {});
  };
  handlers.closed = [this, id] { shown_.erase(*id); };
  // userInfo is not sent to the server; it waits in shown_ for the click.
  server_.notify(DesktopNotification{notification.title, notification.body, {}, 0, {}, false}, std::move(handlers));
}

}  // namespace platform::qt
