#include "platform/qt/dbus_notification_server.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QUrl>

namespace platform::qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The program's icon, by name from the icon theme where it is installed.
const QString kIconName = QStringLiteral("ru.korvel.meet");
const QString kClickKey = QStringLiteral("default");
const QString kActionKey = QStringLiteral("action");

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

// The program's icon as the server can find it: by name where the program is
// installed (its icon in hicolor, the theme every server falls back to), else
// as a PNG of the window's icon in the cache folder, written once (a run from
// the build tree). The window has its icon from the end of the first load.
QString notificationIcon() {
  static const bool installed =
      !QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                              QStringLiteral("icons/hicolor/scalable/apps/%1.svg").arg(kIconName))
           .isEmpty();
  static QString written;
  if (!written.isEmpty()) return written;
  if (installed || QGuiApplication::windowIcon().isNull()) return kIconName;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  const QString path = QDir(folder).filePath(QStringLiteral("notification-icon.png"));
  if (QDir().mkpath(folder) && QGuiApplication::windowIcon().pixmap(128, 128).save(path, "PNG"))
    written = QUrl::fromLocalFile(path).toString();
  return written.isEmpty() ? kIconName : written;
}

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
  // A server that restarts numbers from 1 again, and ids are shared by every
  // program on the bus: an old id may name another program's notification.
  auto* watcher = new QDBusServiceWatcher(kService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DBusNotificationServer::onServerChanged);
}

void DBusNotificationServer::onServerChanged() {
  ++serverGeneration_;
  bodyMarkup_.reset();
  std::map<uint, Shown> gone;
  gone.swap(shown_);
  for (auto& [id, shown] : gone)
    if (shown.handlers.closed) shown.handlers.closed();
}

void DBusNotificationServer::askCapabilities() {
  if (askingCapabilities_) return;
  askingCapabilities_ = true;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    QDBusPendingReply<QStringList> reply = *w;
    w->deleteLater();
    askingCapabilities_ = false;
    // Without an answer the body is escaped: shown as text, never as a link.
    bodyMarkup_ = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
    std::vector<std::function<void()>> waiting;
    waiting.swap(waitingForCapabilities_);
    for (auto& sendNow : waiting) sendNow();
  });
}

void DBusNotificationServer::notify(const DesktopNotification& notification, DesktopNotificationHandlers handlers) {
  if (bodyMarkup_) return send(notification, std::move(handlers));
  waitingForCapabilities_.push_back([this, notification, handlers = std::move(handlers)]() mutable {
    send(notification, std::move(handlers));
  });
  askCapabilities();
}

void DBusNotificationServer::send(const DesktopNotification& notification, DesktopNotificationHandlers handlers) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  QVariantMap hints{{QStringLiteral("desktop-entry"), QGuiApplication::desktopFileName()}};
  if (!notification.image.isNull()) hints.insert(QStringLiteral("image-data"), imageDataHint(notification.image));
  if (notification.resident) hints.insert(QStringLiteral("resident"), true);
  QStringList actions{kClickKey, QStringLiteral("Открыть")};
  if (!notification.actionLabel.isEmpty()) actions << kActionKey << notification.actionLabel;
  // Outside text (a chat message) is shown as written, never as a link or markup.
  const QString body = bodyMarkup_.value_or(true) ? notification.body.toHtmlEscaped() : notification.body;
  // An id of a server that has gone is no id of the one there now.
  const uint replacesId = shown_.count(notification.replacesId) ? notification.replacesId : 0;
  call << QGuiApplication::applicationDisplayName() << replacesId << notificationIcon() << notification.title << body
       << actions << hints << int(notification.resident ? 0 : -1);
  // Answered on a later turn: a slow server never blocks the event loop.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, handlers = std::move(handlers), replaced = replacesId,
           generation = serverGeneration_](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            w->deleteLater();
            // Given by a server that has gone since: that id names nothing of ours.
            const uint id = reply.isError() || generation != serverGeneration_ ? 0 : reply.value();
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
  if (it == shown_.end()) return;
  const Shown shown = it->second;
  if (actionKey == kClickKey && shown.handlers.clicked) shown.handlers.clicked(shown.activationToken);
  if (actionKey == kActionKey && shown.handlers.acted) shown.handlers.acted();
}

void DBusNotificationServer::onNotificationClosed(uint id, uint) {
  const auto it = shown_.find(id);
  if (it == shown_.end()) return;
  const Shown shown = std::move(it->second);
  shown_.erase(it);
  if (shown.handlers.closed) shown.handlers.closed();
}

}  // namespace platform::qt
