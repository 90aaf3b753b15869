#pragma once
// The application object of the desktop and the delegate it reports to.
// Main thread only, except postToMainQueue, which any thread may call.

#include "platform/geometry.h"
#include "platform/idle_inhibitor.h"
#include "platform/session_events.h"
#include "platform/modifier_flags.h"
#include "platform/notification_center.h"
#include "platform/notification_server.h"
#include "platform/status_item.h"
#include "platform/window.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace platform {

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() = 0;
  virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
  virtual void applicationWillTerminate() = 0;
  // The outcome of registerForRemoteNotifications().
  virtual void applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken) = 0;
  virtual void applicationDidFailToRegisterForRemoteNotifications(const QString& description,
                                                                 const QString& fullText) = 0;
};

struct GlobalShortcut {
  QString id;
  QString description;
  QString preferredTrigger;  // e.g. "CTRL+SHIFT+M"
  // The program's desktop entry id (without ".desktop"): how a portal that
  // cannot tell who asks learns which application the shortcut is for.
  QString desktopEntryId;
};

class Application {
 public:
  virtual ~Application() = default;

  // The application owns its windows; the list is in creation order.
  virtual Window* createWindow() = 0;
  virtual std::vector<Window*> windows() const = 0;

  // The main screen's area not covered by panels; none without a screen.
  virtual std::optional<Rect> mainScreenVisibleFrame() const = 0;

  virtual void setDarkAppearance() = 0;

  virtual void setDelegate(ApplicationDelegate* delegate) = 0;
  // Asks the delegate's leave, then ends the event loop with status 0.
  virtual void terminate() = 0;

  // A new item in the desktop's tray; null when the desktop has no tray.
  virtual StatusItem* createStatusItem() = 0;

  // Monitors of modifier-key changes: the global one sees changes while other
  // programs have the keyboard, the local one while this program has it; each
  // change reaches exactly one of them. They only observe, never take keys.
  // None when the desktop offers no such monitor (no X11 display).
  virtual std::optional<int> addGlobalMonitorForFlagsChanged(FlagsChangedHandler handler) = 0;
  virtual std::optional<int> addLocalMonitorForFlagsChanged(FlagsChangedHandler handler) = 0;
  virtual void removeMonitor(int token) = 0;
  // The keyboard settings switch layouts on Control+Shift, the same chord.
  virtual bool controlShiftSwitchesLayout() const = 0;

  virtual NotificationCenter& notificationCenter() = 0;
  // Binds a key combination through the desktop's GlobalShortcuts portal
  // (Wayland desktops that offer one; the user may change it there).
  // `activated` runs at each press; `done` says once whether it was bound:
  // if so with the trigger the desktop reports, if not why not.
  virtual void bindGlobalShortcut(const GlobalShortcut& shortcut, std::function<void()> activated,
                                  std::function<void(bool bound, const QString& triggerOrWhy)> done) = 0;

  // The desktop's notification server, for the page's own notifications.
  virtual NotificationServer& notificationServer() = 0;
  // Keeps the screen awake while held (a call).
  virtual IdleInhibitor& idleInhibitor() = 0;
  // The session's lock and the machine's sleep.
  virtual SessionEvents& sessionEvents() = 0;
  // `returned` runs each time the desktop's network becomes reachable again
  // (NetworkManager where it runs, otherwise GLib's network monitor).
  virtual void watchNetwork(std::function<void()> returned) = 0;
  // A count on the program's launcher icon, for the docks and panels that show
  // one (the LauncherEntry signal on the session bus); 0 takes it away.
  virtual void setLauncherCount(qint64 count) = 0;
  // Asks the system's push service for a device token; the answer reaches the
  // delegate later. Desktops without such a service report a failure.
  virtual void registerForRemoteNotifications() = 0;

  // Runs the task on a later turn of the main event loop, never re-entrantly.
  virtual void postToMainQueue(std::function<void()> task) = 0;
};

}  // namespace platform
