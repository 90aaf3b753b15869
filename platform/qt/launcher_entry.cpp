/*
 * Broadcasts the launcher count as a single D-Bus signal, which is sent without waiting for an
 * answer.
 */
#include "platform/qt/launcher_entry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

namespace platform::qt {

void sendLauncherCount(qint64 count) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // Listeners match on the interface and the application's address, not on the object path.
  QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/ru/korvel/meet/launcher"),
                                                   QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                   QStringLiteral("Update"));
  const QString application =
      QStringLiteral("application://") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
  // The count travels as a 64-bit integer. A count of 3 is sent with count-visible true; 0 or a
  // negative one with false.
  update << application
         << QVariantMap{{QStringLiteral("count"), QVariant::fromValue(count)},
                        {QStringLiteral("count-visible"), count > 0}};
  bus.send(update);
}

}  // namespace platform::qt
