#include "platform/qt/qt_application.h"

#include "platform/qt/dark_palette.h"
#include "platform/qt/qt_status_item.h"
#include "platform/qt/qt_window.h"

#include <QSystemTrayIcon>

#include <QApplication>
#include <QScreen>
#include <QStyleFactory>

namespace platform::qt {

QtApplication::QtApplication() {
  // Closing the main window is the delegate's decision, not Qt's.
  QApplication::setQuitOnLastWindowClosed(false);
}

QtApplication::~QtApplication() {
  for (QtWindow* w : windows_) delete w;
}

Window* QtApplication::createWindow() {
  auto* window = new QtWindow([this] { windowClosed(); });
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

void QtApplication::setDarkAppearance() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(darkPalette());
}

void QtApplication::activateIgnoringOtherApps() {
  // X11 has no application-wide activation: the window that is raised takes the focus.
  if (QWidget* active = QApplication::activeWindow()) active->activateWindow();
}

void QtApplication::terminate() {
  if (terminating_) return;
  terminating_ = true;
  if (delegate_) delegate_->applicationWillTerminate();
  QCoreApplication::exit(0);
}

void QtApplication::postToMainQueue(std::function<void()> task) {
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

StatusItem* QtApplication::createStatusItem() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
  statusItems_.push_back(std::make_unique<QtStatusItem>());
  return statusItems_.back().get();
}

void QtApplication::windowClosed() {
  for (QtWindow* w : windows_)
    if (w->isVisible()) return;
  if (delegate_ && delegate_->applicationShouldTerminateAfterLastWindowClosed()) terminate();
}

}  // namespace platform::qt
