/*
 * Turns D-Bus signals from logind and the screen savers into calls of the handlers given to
 * watch(). News of a lock, whichever source it comes from, passes through setLocked(), which drops
 * repeats. The sleep inhibitor is requested in watch(), released through the function handed to
 * the aboutToSleep handler, and requested again on waking. Calls to logind are asynchronous, so
 * the session's own signals are connected only once its object path is known.
 */
#include "platform/qt/logind_session.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

#include <unistd.h>

namespace platform::qt {
namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");

}  // namespace

void LogindSession::watch(SessionHandlers handlers) {
  handlers_ = std::move(handlers);
  QDBusConnection system = QDBusConnection::systemBus();
  if (system.isConnected()) {
    system.connect(kLogind, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                   SLOT(onPrepareForSleep(bool)));
    takeSleepDelay();
    // logind signals a lock only on the object of the real session id, never on session/self.
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kManagerPath, kManager, QStringLiteral("GetSessionByPID"));
    // The cast matters: the method takes an unsigned 32-bit integer, and a plain pid_t would be
    // sent as a signed one.
    call << uint(::getpid());
    auto* watcher = new QDBusPendingCallWatcher(system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
      w->deleteLater();
      const QDBusPendingReply<QDBusObjectPath> reply = *w;
      // On an error, as for a process outside any session, only the screen savers' signals are
      // left to report a lock.
      if (!reply.isError()) watchSession(reply.value().path());
    });
  }
  // Outside the check above, so lock changes can still arrive when there is no system bus.
  QDBusConnection session = QDBusConnection::sessionBus();
  // The empty service and path match any sender and object, so the interface and signal name alone
  // decide.
  for (const QString& name : {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver")})
    session.connect(QString(), QString(), name, QStringLiteral("ActiveChanged"), this, SLOT(onScreenSaverActive(bool)));
}

void LogindSession::watchSession(const QString& sessionPath) {
  QDBusConnection system = QDBusConnection::systemBus();
  system.connect(kLogind, sessionPath, kSession, QStringLiteral("Lock"), this, SLOT(onLock()));
  system.connect(kLogind, sessionPath, kSession, QStringLiteral("Unlock"), this, SLOT(onUnlock()));
  system.connect(kLogind, sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

void LogindSession::takeSleepDelay() {
  QDBusMessage call = QDBusMessage::createMethodCall(kLogind, kManagerPath, kManager, QStringLiteral("Inhibit"));
  call << QStringLiteral("sleep") << QStringLiteral("Korvel Meet")
       << QStringLiteral("Turning the meeting's microphone off") << QStringLiteral("delay");
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
    // The copy shares the descriptor and keeps it open after the reply is gone. logind holds the
    // sleep back only while it is open, up to its own time limit.
    if (!reply.isError()) sleepDelay_ = reply.value();
  });
}

void LogindSession::onLock() { setLocked(true); }
void LogindSession::onUnlock() { setLocked(false); }

void LogindSession::onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&) {
  // This D-Bus signal is shared by the interfaces of the session object, so changes to others are
  // dropped.
  if (interface != kSession) return;
  const auto hint = changed.find(QStringLiteral("LockedHint"));
  if (hint != changed.end()) setLocked(hint->toBool());
}

void LogindSession::onScreenSaverActive(bool active) { setLocked(active); }

void LogindSession::setLocked(bool locked) {
  // Several sources tell of the same lock: each change is reported once.
  if (locked == locked_) return;
  // Stored before the handler runs, so a nested call sees the new state. If Lock is followed by
  // LockedHint true, the first calls the handler and the second returns above.
  locked_ = locked;
  const auto& handler = locked ? handlers_.locked : handlers_.unlocked;
  if (handler) handler();
}

void LogindSession::onPrepareForSleep(bool start) {
  if (!start) {
    // A released lock does not cover the next sleep, so another is requested on each waking.
    takeSleepDelay();
    if (handlers_.woke) handlers_.woke();
    return;
  }
  // The lock goes once the program is ready (closing the descriptor lets the sleep go on).
  auto release = [self = QPointer<LogindSession>(this)] {
    // The handler may keep this function and call it later, even after this object is gone; the
    // guarded pointer then makes it do nothing.
    if (self) self->sleepDelay_ = QDBusUnixFileDescriptor();
  };
  // Without a handler there is nothing to wait for, and keeping the lock would only delay the
  // sleep.
  if (handlers_.aboutToSleep)
    handlers_.aboutToSleep(release);
  else
    release();
}

}  // namespace platform::qt
