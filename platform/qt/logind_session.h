#pragma once
// The session's lock and the machine's sleep as logind reports them on the
// system bus (the session's Lock/Unlock signals and LockedHint, the manager's
// PrepareForSleep, with a "delay" inhibitor lock held so the program acts
// before the machine sleeps), and the screen savers' ActiveChanged signals on
// the session bus (org.gnome.ScreenSaver, org.freedesktop.ScreenSaver).

#include "platform/session_events.h"

#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QVariantMap>

namespace platform::qt {

class LogindSession : public QObject, public SessionEvents {
  Q_OBJECT
 public:
  void watch(SessionHandlers handlers) override;

 private slots:
  void onLock();
  void onUnlock();
  void onPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
  void onPrepareForSleep(bool start);
  void onScreenSaverActive(bool active);

 private:
  void watchSession(const QString& sessionPath);
  void takeSleepDelay();
  void setLocked(bool locked);

  SessionHandlers handlers_;
  bool locked_ = false;
  // Held while awake; given back once the program is ready for the sleep.
  QDBusUnixFileDescriptor sleepDelay_;
};

}  // namespace platform::qt
