#pragma once
// KDE's global shortcut service (org.kde.kglobalaccel: run by KWin under
// Wayland, by kglobalaccel on X11) over Qt D-Bus, as KDE's own programs use
// it: the action is registered under the program's component, given its
// default key, and marked present while the program runs. The service keeps
// the key the person set in the desktop's shortcut settings and answers with
// it at the next start; its Component object says when the key is pressed.
//
// KDE's GlobalShortcuts portal opens the desktop's shortcut settings window
// at every binding (Plasma 5.27 and 6.3), and without a host Registry it
// binds nothing for a program started outside Plasma's launcher; this
// service does neither.

#include "platform/application.h"

#include <QDBusConnection>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

namespace platform::qt {

class KdeGlobalShortcut : public QObject {
  Q_OBJECT
 public:
  // Whether the service runs on `bus` now; asking never starts it (a
  // kglobalaccel started on another desktop's Wayland session binds nothing).
  static bool runs(const QDBusConnection& bus);

  // `component`: the program's unique name there, `componentName` what the
  // desktop's settings show for it.
  KdeGlobalShortcut(QString component, QString componentName);
  // The action is marked absent: its key does nothing while the program is not running.
  ~KdeGlobalShortcut() override;

  // Registers `shortcut` and asks for its key; `done` says the key the
  // service gave it, or why there is none. `activated` runs at each press,
  // from then on, whatever key the person gives it later.
  void bind(const GlobalShortcut& shortcut, std::function<void()> activated,
            std::function<void(bool bound, const QString& triggerOrWhy)> done);

 private slots:
  void onPressed(const QString& component, const QString& action, qlonglong timestamp);

 private:
  void setKeys();
  void listen();
  void fail(const QString& why);

  QString component_;
  QString componentName_;
  QStringList actionId_;
  std::function<void()> activated_;
  std::function<void(bool, const QString&)> done_;
  QKeySequence preferred_;
  QList<QKeySequence> keys_;
  QString componentPath_;
};

// The action's identity as the service takes it: component, action, and the
// names the desktop's settings show for both.
QStringList kdeActionId(const QString& component, const QString& componentName, const GlobalShortcut& shortcut);

}  // namespace platform::qt
