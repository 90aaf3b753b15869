#pragma once
// The application object over QApplication.

#include "platform/application.h"

#include <QObject>

#include <map>
#include <memory>
#include <vector>

namespace platform::qt {

class QtWindow;
class X11ModifierSource;
class DesktopProbe;
class DBusNotificationCenter;
class DBusNotificationServer;
class ScreenSaverInhibitor;
class LogindSession;
class WindowKeySource;
class GlobalShortcutsPortal;
class KdeGlobalShortcut;

class QtApplication : public QObject, public Application {
  Q_OBJECT
 public:
  // QApplication must exist already.
  QtApplication();
  ~QtApplication() override;

  Window* createWindow() override;
  std::vector<Window*> windows() const override;
  std::optional<Rect> mainScreenVisibleFrame() const override;
  void setDarkAppearance() override;
  void setDelegate(ApplicationDelegate* delegate) override { delegate_ = delegate; }
  void terminate() override;
  void postToMainQueue(std::function<void()> task) override;
  StatusItem* createStatusItem() override;
  std::optional<int> addGlobalMonitorForFlagsChanged(FlagsChangedHandler handler) override;
  std::optional<int> addLocalMonitorForFlagsChanged(FlagsChangedHandler handler) override;
  void removeMonitor(int token) override;
  bool controlShiftSwitchesLayout() const override;
  NotificationCenter& notificationCenter() override;
  NotificationServer& notificationServer() override;
  IdleInhibitor& idleInhibitor() override;
  SessionEvents& sessionEvents() override;
  void watchNetwork(std::function<void()> returned) override;
  void setLauncherCount(qint64 count) override;
  void bindGlobalShortcut(const GlobalShortcut& shortcut, std::function<void()> activated,
                          std::function<void(bool bound, const QString& why)> done) override;
  void registerForRemoteNotifications() override;
  // A system push service of the program's own (the test program's simulator);
  // without one, registration fails: Linux has no such service.
  using DeviceTokenSource = std::function<std::optional<QByteArray>()>;
  void setRemoteNotificationService(DeviceTokenSource source) { deviceTokens_ = std::move(source); }

  // SIGTERM and SIGINT end the program as closing its window does (the
  // session ends it this way at logout), so nothing is cut off mid-write.
  void terminateOnSignals();

 private:
  void windowClosed(QtWindow* closing);

  ApplicationDelegate* delegate_ = nullptr;
  std::unique_ptr<DesktopProbe> desktop_;
  std::vector<QtWindow*> windows_;
  std::vector<std::unique_ptr<StatusItem>> statusItems_;
  bool terminating_ = false;
  // One raw-key source serves both monitors: a change goes to the local
  // monitor while one of our windows is active, to the global one otherwise.
  bool ensureModifierSource();
  bool ensureWindowKeySource();
  // `ours`: one of our windows has the keyboard (the local monitor's turn).
  void dispatchFlags(const FlagsChangedEvent& event, bool ours);
  std::unique_ptr<X11ModifierSource> modifierSource_;
  // Where the desktop gives no global view of the keyboard (Wayland): our windows' own key events.
  std::unique_ptr<WindowKeySource> windowKeys_;
  std::unique_ptr<GlobalShortcutsPortal> shortcutsPortal_;
  std::unique_ptr<KdeGlobalShortcut> kdeShortcut_;
  bool modifierSourceTried_ = false;
  std::map<int, std::pair<bool /*local*/, FlagsChangedHandler>> monitors_;
  int nextMonitor_ = 1;
  std::unique_ptr<DBusNotificationServer> notificationServer_;
  std::unique_ptr<ScreenSaverInhibitor> idleInhibitor_;
  std::unique_ptr<LogindSession> sessionEvents_;
  std::unique_ptr<DBusNotificationCenter> notifications_;
  DeviceTokenSource deviceTokens_;
  class SignalPipe;
  std::unique_ptr<SignalPipe> signals_;
};

}  // namespace platform::qt
