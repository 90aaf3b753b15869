#pragma once
// In-process fake of the platform layer for logic tests. Besides the ports it
// offers a control side: a journal of every platform call in order, the
// pending main-queue tasks, and a settable screen. It keeps the real
// backend's contracts (tests/host/application_contract_test.cpp runs the same
// checks on both): answers come on a later turn, terminating happens once,
// monitor tokens are never reused, closing a window that is not the last one
// ends nothing, and the local monitor exists on every desktop.

#include "platform/application.h"
#include "platform/system_log.h"

#include <QStringList>
#include <QWidget>

#include <deque>
#include <map>
#include <memory>

namespace platform::fake {

class FakeWindow : public Window {
 public:
  explicit FakeWindow(QStringList& journal) : journal_(journal) {}
  ~FakeWindow() override { delete content_; }

  void setContent(QWidget* content) override;
  void setMovableByWindowBackground(bool m) override;
  void setDarkAppearance() override;
  void setClearBackground() override;
  void setFrame(const Rect& frame, bool display) override;
  Rect frame() const override { return frame_; }
  void show() override;
  void bringToFront(const QString& activationToken = {}) override;
  bool isActive() const override { return active_; }
  void watchActivation(std::function<void(bool)> changed) override { activationChanged_ = std::move(changed); }
  // Control side: the desktop gives the window the keyboard or takes it away.
  void setActive(bool active);

  bool movableByBackground = false;
  bool dark = false;
  bool clearBackground = false;
  int broughtToFront = 0;
  bool closed = false;

 private:
  QStringList& journal_;
  QWidget* content_ = nullptr;
  Rect frame_{0, 0, 800, 600};
  bool active_ = false;
  std::function<void(bool)> activationChanged_;
};

class FakeStatusItem : public StatusItem {
 public:
  explicit FakeStatusItem(QStringList& journal) : journal_(journal) {}
  void setIcon(const QIcon& i) override {
    icon = i;
    ++iconChanges;
  }
  void setToolTip(const QString& t) override { toolTip = t; }
  void setMenu(const std::vector<MenuItem>& items) override {
    menu = items;
    ++menuBuilds;
  }
  void remove() override {
    removed = true;
    journal_.append(QStringLiteral("statusItem.remove"));
  }
  bool shownByATrayHost() const override { return shownByHost; }
  // Chooses the menu item with this title, as the user would.
  bool choose(const QString& title) {
    for (const auto& item : menu)
      if (item.title == title && item.action) {
        item.action();
        return true;
      }
    return false;
  }

  bool shownByHost = true;
  QIcon icon;
  int iconChanges = 0;
  QString toolTip;
  std::vector<MenuItem> menu;
  int menuBuilds = 0;
  bool removed = false;

 private:
  QStringList& journal_;
};

class FakeNotificationCenter : public NotificationCenter {
 public:
  void setDelegate(NotificationCenterDelegate* d) override { delegate = d; }
  void requestAuthorization(std::function<void(bool, const QString&)> completion) override {
    ++authorizationRequests;
    pendingAuthorization = std::move(completion);
  }
  void deliver(const UserNotification& n) override { delivered.append(n.title); }
  // Control side: the user answers the authorisation prompt.
  void answerAuthorization(bool granted) {
    if (auto c = std::exchange(pendingAuthorization, {})) c(granted, granted ? QString() : QStringLiteral("denied"));
  }

  NotificationCenterDelegate* delegate = nullptr;
  int authorizationRequests = 0;
  std::function<void(bool, const QString&)> pendingAuthorization;
  QStringList delivered;
};

// Records what is shown; the test clicks and closes. The server's id comes
// on a later turn (the main queue), as the real server's answer does.
class FakeNotificationServer : public NotificationServer {
 public:
  explicit FakeNotificationServer(std::deque<std::function<void()>>& mainQueue) : mainQueue_(mainQueue) {}
  void notify(const DesktopNotification& n, DesktopNotificationHandlers handlers) override {
    notified.append(n);
    // No server on the bus: "not shown", on a later turn as the real answer comes.
    if (!available) {
      if (handlers.shown) mainQueue_.push_back([shown = handlers.shown] { shown(0); });
      return;
    }
    const uint id = n.replacesId ? n.replacesId : nextId++;
    if (handlers.shown) mainQueue_.push_back([shown = handlers.shown, id] { shown(id); });
    open[id] = std::move(handlers);
  }
  void close(uint id) override {
    closedByProgram.append(id);
    open.erase(id);
  }
  bool available = true;
  QList<DesktopNotification> notified;
  QList<uint> closedByProgram;
  std::map<uint, DesktopNotificationHandlers> open;
  uint nextId = 1;

 private:
  std::deque<std::function<void()>>& mainQueue_;
};

// Holds and releases as the test answers: the desktop's answer comes on a later turn.
class FakeIdleInhibitor : public IdleInhibitor {
 public:
  explicit FakeIdleInhibitor(std::deque<std::function<void()>>& mainQueue) : mainQueue_(mainQueue) {}
  void hold(const QString& reason, std::function<void(bool, const QString&)> done) override {
    ++holds;
    lastReason = reason;
    held = available;
    mainQueue_.push_back([done = std::move(done), ok = available] {
      if (done) done(ok, ok ? QString() : QStringLiteral("no screen saver service"));
    });
  }
  void release() override {
    if (held) ++releases;
    held = false;
  }
  bool available = true;
  bool held = false;
  int holds = 0;
  int releases = 0;
  QString lastReason;

 private:
  std::deque<std::function<void()>>& mainQueue_;
};

// The test locks, unlocks, sends the machine to sleep and wakes it.
class FakeSessionEvents : public SessionEvents {
 public:
  void watch(SessionHandlers h) override { handlers = std::move(h); }
  void lock() { if (handlers.locked) handlers.locked(); }
  void unlock() { if (handlers.unlocked) handlers.unlocked(); }
  // True once the program said it is ready for the sleep.
  std::shared_ptr<bool> sleep() {
    auto ready = std::make_shared<bool>(false);
    if (handlers.aboutToSleep) handlers.aboutToSleep([ready] { *ready = true; });
    return ready;
  }
  void wake() { if (handlers.woke) handlers.woke(); }
  SessionHandlers handlers;
};

class FakeApplication : public Application {
 public:
  Window* createWindow() override;
  std::vector<Window*> windows() const override;
  std::optional<Rect> mainScreenVisibleFrame() const override { return screen; }
  void setDarkAppearance() override;
  void setDelegate(ApplicationDelegate* d) override { delegate = d; }
  void terminate() override;
  void postToMainQueue(std::function<void()> task) override { mainQueue.push_back(std::move(task)); }
  StatusItem* createStatusItem() override;
  std::optional<int> addGlobalMonitorForFlagsChanged(FlagsChangedHandler handler) override;
  std::optional<int> addLocalMonitorForFlagsChanged(FlagsChangedHandler handler) override;
  void removeMonitor(int token) override;
  bool controlShiftSwitchesLayout() const override { return layoutSwitchOnControlShift; }
  NotificationCenter& notificationCenter() override { return notifications; }
  NotificationServer& notificationServer() override { return notificationServer_; }
  IdleInhibitor& idleInhibitor() override { return idle; }
  SessionEvents& sessionEvents() override { return session; }
  void watchNetwork(std::function<void()> returned) override { networkReturned = std::move(returned); }
  // Control side: the desktop's network came back.
  std::function<void()> networkReturned;
  void setLauncherCount(qint64 count) override { launcherCounts.push_back(count); }
  // Every count the launcher was sent, in order.
  std::vector<qint64> launcherCounts;
  void bindGlobalShortcut(const GlobalShortcut& shortcut, std::function<void()> activated,
                          std::function<void(bool, const QString&)> done) override {
    journal.append(QStringLiteral("app.bindGlobalShortcut ") + shortcut.id);
    boundShortcut = shortcut;
    shortcutActivated = std::move(activated);
    shortcutDone = std::move(done);
  }
  // Control side: the desktop's portal.
  GlobalShortcut boundShortcut;
  std::function<void()> shortcutActivated;
  std::function<void(bool, const QString&)> shortcutDone;
  void registerForRemoteNotifications() override { journal.append(QStringLiteral("app.registerForRemoteNotifications")); }
  // Reports a modifier change to the local monitor (our window is active) or the global one.
  void changeModifiers(quint64 flags, bool local = false);

  // Control side.
  // Runs queued tasks, including those they queue, until none is left.
  void runMainQueue();
  // Closes a window, as the user would; closing the last one open may end the program.
  void closeWindow(Window* window);

  std::optional<Rect> screen = Rect{0, 25, 1440, 875};
  ApplicationDelegate* delegate = nullptr;
  QStringList journal;
  bool dark = false;
  bool terminated = false;
  std::deque<std::function<void()>> mainQueue;
  FakeNotificationCenter notifications;
  FakeNotificationServer notificationServer_{mainQueue};
  FakeIdleInhibitor idle{mainQueue};
  FakeSessionEvents session;
  bool hasTray = true;
  // The desktop has a session bus but no tray host yet: the item waits for one.
  bool trayHostLater = false;
  // An X11 desktop has a global view of the keyboard; elsewhere only the local one exists.
  bool hasGlobalKeyboardMonitor = true;
  bool layoutSwitchOnControlShift = false;
  std::map<int, std::pair<bool, FlagsChangedHandler>> monitors;
  std::unique_ptr<FakeStatusItem> statusItem;

 private:
  std::optional<int> addMonitor(bool local, FlagsChangedHandler handler);
  std::vector<std::unique_ptr<FakeWindow>> windows_;
  int nextMonitorToken_ = 1;
};

class FakeSystemLog : public SystemLog {
 public:
  void write(const QString& line, common::LogLevel severity = common::LogLevel::Info) override {
    lines.append(line);
    severities.append(severity);
  }
  void writeStandardOutput(const QString& line) override { standardOutput.append(line); }
  QStringList lines;
  QList<common::LogLevel> severities;
  QStringList standardOutput;
};

}  // namespace platform::fake
