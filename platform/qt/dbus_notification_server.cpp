#include "platform/qt/dbus_notification_server.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

namespace platform::qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The program's icon, by name from the icon theme.
const QString kIconName = QStringLiteral("ru.korvel.meet");

// An image as notification servers take it: width, height, rowstride, alpha, bits per sample, channels, data.
struct ImageData {
  QImage image;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ImageData& data) {
  const QImage rgba = data.image.convertToFormat(QImage::Format_RGBA8888);
  argument.beginStructure();
  argument << rgba.width() << rgba.height() << int(rgba.bytesPerLine()) << true << 8 << 4
           << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ImageData&) { return argument; }

}  // namespace
}  // namespace platform::qt

Q_DECLARE_METATYPE(platform::qt::ImageData)

namespace platform::qt {

QVariant imageDataHint(const QImage& image) {
  static const QMetaType type = qDBusRegisterMetaType<ImageData>();
  Q_UNUSED(type);
  return QVariant::fromValue(ImageData{image});
}

DBusNotificationServer::DBusNotificationServer() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
              SLOT(onActivationToken(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(onNotificationClosed(uint, uint)));
}

void DBusNotificationServer::notify(const DesktopNotification& notification, DesktopNotificationHandlers handlers) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints{{QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()}};
  if (!notification.image.isNull()) hints.insert(QStringLiteral("image-data"), imageDataHint(notification.image));
  call << QGuiApplication::applicationDisplayName() << notification.replacesId << kIconName << notification.title
       << notification.body << QStringList{QStringLiteral("default"), QStringLiteral("Открыть")} << hints << int(-1);
  // Answered on a later turn: a slow server never blocks the event loop.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, handlers = std::move(handlers), replaced = notification.replacesId](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            w->deleteLater();
            const uint id = reply.isError() ? 0 : reply.value();
            // The server answers Notify before it sends any signal about that id.
            if (replaced && replaced != id) shown_.erase(replaced);
            if (id) shown_[id] = Shown{handlers, QString()};
            if (handlers.shown) handlers.shown(id);
          });
}

void DBusNotificationServer::close(uint id) {
  if (!shown_.erase(id)) return;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
  call << id;
  QDBusConnection::sessionBus().asyncCall(call, 5000);
}

void DBusNotificationServer::onActivationToken(uint id, const QString& token) {
  // Sent just before ActionInvoked for the same id.
  if (auto it = shown_.find(id); it != shown_.end()) it->second.activationToken = token;
}

void DBusNotificationServer::onActionInvoked(uint id, const QString& actionKey) {
  // The server tells every client of every action: only our own ids count.
  const auto it = shown_.find(id);
  if (it == shown_.end() || actionKey != QLatin1String("default")) return;
  const Shown shown = it->second;
  if (shown.handlers.clicked) shown.handlers.clicked(shown.activationToken);
}

void DBusNotificationServer::onNotificationClosed(uint id, uint) {
  const auto it = shown_.find(id);
  if (it == shown_.end()) return;
  const Shown shown = std::move(it->second);
  shown_.erase(it);
  if (shown.handlers.closed) shown.handlers.closed();
}

}  // namespace platform::qt
