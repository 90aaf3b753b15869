#include "platform/qt/qt_application.h"

#include "common/wayland_session.h"
#include "platform/qt/dark_palette.h"
#include "platform/qt/dbus_notification_center.h"
#include "platform/qt/desktop_probe.h"
#include "platform/qt/dbus_notification_server.h"
#include "platform/qt/launcher_entry.h"
#include "platform/qt/logind_session.h"
#include "platform/qt/screensaver_inhibitor.h"
#include "platform/qt/qt_status_item.h"
#include "platform/qt/status_notifier_item.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/global_shortcuts_portal.h"
#include "platform/qt/kde_global_shortcut.h"
#include "platform/qt/window_key_source.h"
#include "platform/qt/x11_modifier_source.h"

#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QNetworkInformation>
#include <QScreen>
#include <QStyleFactory>

namespace platform::qt {

// A signal handler may only write to a descriptor; the event loop reads the other end.
class QtApplication::SignalPipe {
 public:
  // If the socket pair cannot be made, the constructor returns before installing any handler, so
  // both signals keep the effect they had.
  explicit SignalPipe(std::function<void()> onSignal) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    writeEnd() = fds[0];
    notifier = std::make_unique<QSocketNotifier>(fds[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, onSignal] {
      char byte;
      // One byte is taken per activation. The notifier fires again while bytes are left, so two
      // signals give two calls of onSignal; terminate() ignores the second.
      if (::read(fds[1], &byte, 1) == 1) onSignal();
    });
    struct sigaction action {};
    // The lambda captures nothing because sigaction takes a plain function pointer; that is why
    // the descriptor sits in a static. write() is among the few calls allowed inside a signal
    // handler.
    action.sa_handler = [](int) {
      const char byte = 1;
      [[maybe_unused]] auto written = ::write(writeEnd(), &byte, 1);
    };
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets an interrupted system call resume where it can, instead of failing with
    // EINTR in unrelated code.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
  }
  // The order matters: default handling returns before the sockets close, so a later signal does
  // not write to a closed or reused descriptor, and the notifier goes before the socket it
  // watches.
  ~SignalPipe() {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    writeEnd() = -1;
    notifier.reset();
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
  }

 private:
  static int& writeEnd() {
    static int fd = -1;
    return fd;
  }
  // -1 marks an end that was never opened, which the destructor then skips.
  int fds[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
};

QtApplication::QtApplication()
    // An X11 display gives a global view of the keyboard only in an X11
    // session: on Xwayland, XInput2 sees the keys of X11 windows alone.
    : desktop_(std::make_unique<DesktopProbe>(QGuiApplication::platformName() == QLatin1String("xcb"),
                                              !common::inWaylandSession())) {
  // Closing the main window is the delegate's decision, not Qt's.
  QApplication::setQuitOnLastWindowClosed(false);
}

// The list holds plain pointers that this class owns. They are deleted here, while the members
// their close callback uses still exist.
QtApplication::~QtApplication() {
  for (QtWindow* w : windows_) delete w;
}

// The application keeps ownership. Closing only hides the window and leaves it in windows_, so the
// pointer stays valid and the window can be shown again.
Window* QtApplication::createWindow() {
  auto* window = new QtWindow([this](QtWindow* closing) { windowClosed(closing); });
  windows_.push_back(window);
  return window;
}

std::vector<Window*> QtApplication::windows() const { return {windows_.begin(), windows_.end()}; }

std::optional<Rect> QtApplication::mainScreenVisibleFrame() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  const QRect r = screen->availableGeometry();
  return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

// Fusion takes its colours from the palette, whereas a style drawn by the desktop's theme may
// ignore parts of it.
void QtApplication::setDarkAppearance() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(darkPalette());
}

void QtApplication::terminate() {
  if (terminating_) return;
  // Set before the delegate is called, so a terminate() reached from inside
  // applicationWillTerminate, for example by closing windows there, returns at once.
  terminating_ = true;
  if (delegate_) delegate_->applicationWillTerminate();
  QCoreApplication::exit(0);
}

void QtApplication::postToMainQueue(std::function<void()> task) {
  // Queued even when called on the main thread, so the task never runs inside the caller. Tasks
  // still waiting when this object is destroyed are dropped.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

StatusItem* QtApplication::createStatusItem() {
  // A StatusNotifierItem host first, as Qt chooses too; an XEmbed tray
  // otherwise, asked of Qt only where the probe saw one run. With neither, a
  // StatusNotifierItem all the same: it waits on the bus for a tray host that
  // starts later (a late panel, GNOME's AppIndicator extension turned on).
  QDBusConnection bus = QDBusConnection::sessionBus();
  const bool host = StatusNotifierItem::hostAvailable(bus);
  if (!host && desktop_->xembedTrayRuns() && QSystemTrayIcon::isSystemTrayAvailable())
    statusItems_.push_back(std::make_unique<QtStatusItem>());
  else if (bus.isConnected())
    statusItems_.push_back(std::make_unique<StatusNotifierItem>(bus, QCoreApplication::applicationName(),
                                                                QGuiApplication::applicationDisplayName(), host));
  else
    return nullptr;
  return statusItems_.back().get();
}

bool QtApplication::ensureModifierSource() {
  if (!modifierSourceTried_) {
    // Records the attempt, not its success, so a desktop without a source is not asked again for
    // each new monitor.
    modifierSourceTried_ = true;
    // Only an X11 display offers a global view of the keyboard; elsewhere our
    // own windows' key events serve the local monitor. Never XWayland's X11
    // connection in a Wayland session: it sees keys only in X11 windows. The
    // probe opened the connection only when Qt draws on X11.
    modifierSource_ = desktop_->takeModifierSource();
    if (modifierSource_) {
      // The handler is set before listening starts, so the first change already finds it. Whether
      // a change is ours is decided when it arrives, not when the monitor was added.
      modifierSource_->setHandler(
          [this](const FlagsChangedEvent& event) { dispatchFlags(event, QApplication::activeWindow() != nullptr); });
      modifierSource_->listen();
    }
  }
  return modifierSource_ != nullptr;
}

bool QtApplication::ensureWindowKeySource() {
  if (!windowKeys_ && QGuiApplication::instance()) {
    windowKeys_ = std::make_unique<WindowKeySource>();
    // Key events of our own windows: always the local monitor's.
    windowKeys_->setHandler([this](const FlagsChangedEvent& event) { dispatchFlags(event, true); });
  }
  return windowKeys_ != nullptr;
}

void QtApplication::dispatchFlags(const FlagsChangedEvent& event, bool ours) {
  // Copied: a handler may remove monitors.
  const auto monitors = monitors_;
  // With a global monitor 1 and a local monitor 2, a change while our window is active calls only
  // 2. A monitor removed by an earlier handler still gets this one event, because the copy holds
  // it.
  for (const auto& [token, monitor] : monitors)
    if (monitor.first == ours) monitor.second(event);
}

std::optional<int> QtApplication::addGlobalMonitorForFlagsChanged(FlagsChangedHandler handler) {
  if (!ensureModifierSource()) return std::nullopt;
  // Tokens count up from 1 and are not reused, so removing an old token a second time cannot hit a
  // newer monitor.
  monitors_[nextMonitor_] = {false, std::move(handler)};
  return nextMonitor_++;
}

std::optional<int> QtApplication::addLocalMonitorForFlagsChanged(FlagsChangedHandler handler) {
  // The window source is tried only when the X11 one is missing; with both running, a local
  // monitor would hear the same change twice.
  if (!ensureModifierSource() && !ensureWindowKeySource()) return std::nullopt;
  monitors_[nextMonitor_] = {true, std::move(handler)};
  return nextMonitor_++;
}

void QtApplication::removeMonitor(int token) {
  monitors_.erase(token);
  if (monitors_.empty()) {
    modifierSource_.reset();
    windowKeys_.reset();
  }
}

bool QtApplication::controlShiftSwitchesLayout() const {
  // False also while no source is held, as before the first monitor is added.
  return modifierSource_ && modifierSource_->controlShiftSwitchesLayout();
}

NotificationCenter& QtApplication::notificationCenter() {
  // The centre works on the server by reference. The class declares the server first, so the
  // centre is destroyed before it.
  if (!notifications_)
    notifications_ = std::make_unique<DBusNotificationCenter>(
        notificationServer(), [] { return QApplication::activeWindow() != nullptr; });
  return *notifications_;
}

void QtApplication::bindGlobalShortcut(const GlobalShortcut& shortcut, std::function<void()> activated,
                                       std::function<void(bool, const QString&)> done) {
  // On KDE its own service, which KDE's portal itself binds through (after
  // opening the desktop's settings window, at each start); the portal elsewhere.
  if (KdeGlobalShortcut::runs(QDBusConnection::sessionBus())) {
    kdeShortcut_ = std::make_unique<KdeGlobalShortcut>(shortcut.desktopEntryId.isEmpty() ? QCoreApplication::applicationName()
                                                                                        : shortcut.desktopEntryId,
                                                       QGuiApplication::applicationDisplayName());
    kdeShortcut_->bind(shortcut, std::move(activated), std::move(done));
    return;
  }
  shortcutsPortal_ = std::make_unique<GlobalShortcutsPortal>();
  shortcutsPortal_->bind(shortcut, std::move(activated), std::move(done));
}

NotificationServer& QtApplication::notificationServer() {
  if (!notificationServer_) notificationServer_ = std::make_unique<DBusNotificationServer>();
  return *notificationServer_;
}

void QtApplication::watchNetwork(std::function<void()> returned) {
  // NetworkManager's back end where it runs, GLib's monitor where it does not.
  if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend() &&
      !QNetworkInformation::loadBackendByName(QStringLiteral("glib")))
    return;
  QNetworkInformation* info = QNetworkInformation::instance();
  connect(info, &QNetworkInformation::reachabilityChanged, this,
          [returned = std::move(returned), was = info->reachability()](QNetworkInformation::Reachability now) mutable {
            const bool back = now == QNetworkInformation::Reachability::Online && was != now;
            was = now;
            if (back) returned();
          });
}

void QtApplication::setLauncherCount(qint64 count) { sendLauncherCount(count); }

SessionEvents& QtApplication::sessionEvents() {
  if (!sessionEvents_) sessionEvents_ = std::make_unique<LogindSession>();
  return *sessionEvents_;
}

IdleInhibitor& QtApplication::idleInhibitor() {
  if (!idleInhibitor_) idleInhibitor_ = std::make_unique<ScreenSaverInhibitor>();
  return *idleInhibitor_;
}

void QtApplication::registerForRemoteNotifications() {
  // The answer comes on a later turn, as the system's would.
  postToMainQueue([this] {
    // Tested when the task runs, since the delegate may have changed after the call. No token
    // source and a source without a token both end in the failure answer.
    if (!delegate_) return;
    const std::optional<QByteArray> token = deviceTokens_ ? deviceTokens_() : std::nullopt;
    if (token)
      delegate_->applicationDidRegisterForRemoteNotifications(*token);
    else
      delegate_->applicationDidFailToRegisterForRemoteNotifications(
          QStringLiteral("remote notifications are not available: this desktop has no system push service"),
          QStringLiteral("RemoteNotificationError(code: unavailable, domain: korvel-meet, reason: \"no system push "
                         "service on this desktop\")"));
  });
}

void QtApplication::terminateOnSignals() {
  // Goes straight to terminate(), without the question to the delegate that a window's close asks.
  // It runs from the event loop, so ordinary code is allowed there.
  signals_ = std::make_unique<SignalPipe>([this] { terminate(); });
}

// Quits only when no other window is visible. Qt counts a minimised window as visible, so one of
// those keeps the program running, as does the lack of a delegate.
void QtApplication::windowClosed(QtWindow* closing) {
  // The closing window still reports itself visible: it is hidden after its close event.
  for (QtWindow* w : windows_)
    if (w != closing && w->isVisible()) return;
  if (delegate_ && delegate_->applicationShouldTerminateAfterLastWindowClosed()) terminate();
}

}  // namespace platform::qt
