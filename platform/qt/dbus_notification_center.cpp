#include "platform/qt/dbus_notification_center.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

namespace platform::qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

}  // namespace

DBusNotificationCenter::DBusNotificationCenter(std::function<bool()> inFront) : inFront_(std::move(inFront)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(onNotificationClosed(uint, uint)));
}

void DBusNotificationCenter::requestAuthorization(unsigned, std::function<void(bool, const QString&)> completion) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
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
  if (delegate_ && inFront_ && inFront_()) {
    delegate_->willPresentNotification(notification, [this, notification](unsigned options) {
      using namespace notification_options;
      if (options & (kBanner | kAlert | kList)) show(notification);
    });
    return;
  }
  show(notification);
}

void DBusNotificationCenter::show(const UserNotification& notification) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()}};
  call << QGuiApplication::applicationDisplayName() << uint(0) << QStringLiteral("ru.korvel.meet") << notification.title
       << notification.body << QStringList{QStringLiteral("default"), QStringLiteral("Открыть")} << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<uint> reply = *w;
    w->deleteLater();
    // The server answers Notify before it sends any signal about that id.
    if (!reply.isError()) shown_[reply.value()] = notification;
  });
}

void DBusNotificationCenter::onActionInvoked(uint id, const QString& actionKey) {
  const auto it = shown_.find(id);
  if (it == shown_.end() || actionKey != QLatin1String("default")) return;
  const UserNotification notification = it->second;
  shown_.erase(it);
  if (delegate_) delegate_->didReceiveNotificationResponse(notification, [] {});
}

void DBusNotificationCenter::onNotificationClosed(uint id, uint) { shown_.erase(id); }

}  // namespace platform::qt
