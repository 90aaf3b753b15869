#include "platform/qt/qt_window.h"

#include "platform/qt/dark_palette.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <qpa/qplatformnativeinterface.h>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace platform::qt {
namespace {

// A top-level plain QWidget reads to a screen reader as a nameless filler;
// the program's windows are frames, named by their title.
QAccessibleInterface* accessibleWindow(const QString& className, QObject* object) {
  if (className == QLatin1String(QtWindow::staticMetaObject.className()) && object && object->isWidgetType())
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  return nullptr;
}

}  // namespace

QtWindow::QtWindow(std::function<void(QtWindow*)> onClosed) : onClosed_(std::move(onClosed)) {
  static const bool accessibleAsWindow = (QAccessible::installFactory(accessibleWindow), true);
  Q_UNUSED(accessibleAsWindow);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

void QtWindow::setContent(QWidget* content) {
  delete content_;
  content_ = content;
  if (content_) layout()->addWidget(content_);
}

void QtWindow::setDarkAppearance() { setPalette(darkPalette()); }

void QtWindow::setClearBackground() {
  // The content paints the whole window; the window itself paints no background under it.
  setAttribute(Qt::WA_NoSystemBackground, true);
}

void QtWindow::setFrame(const Rect& frame, bool display) {
  setGeometry(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
              static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
  if (display) update();
}

Rect QtWindow::frame() const {
  const QRect g = geometry();
  return Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void QtWindow::handOverActivationToken(const QString& token) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    // X11: the startup id, through the X11 platform's own hook, as a start from the launcher would give it.
    using SetStartupId = void (*)(const char*);
    if (QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface())
      // Through void (*)(), the function pointer type that stands for any other.
      if (auto set = reinterpret_cast<SetStartupId>(
              reinterpret_cast<void (*)()>(native->nativeResourceFunctionForIntegration("setstartupid"))))
        set(token.toUtf8().constData());
    return;
  }
  // Wayland: Qt reads the token from this variable while the window asks to be
  // activated (and clears it where the compositor offers activation): set
  // here, right before that, and removed right after it.
  qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

void QtWindow::bringToFront(const QString& activationToken) {
  if (isMinimized()) showNormal();
  QWidget::show();
  raise();
  if (!activationToken.isEmpty()) handOverActivationToken(activationToken);
  activateWindow();
  // A used token is never inherited by a program started later (the
  // browser, the file manager), also where Qt did not take it.
  if (!activationToken.isEmpty()) qunsetenv("XDG_ACTIVATION_TOKEN");
}

void QtWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && activationChanged_) activationChanged_(isActiveWindow());
}

void QtWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (onClosed_) onClosed_(this);
}

void QtWindow::mousePressEvent(QMouseEvent* event) {
  // Presses that no child took reach the window: its background.
  if (movableByBackground_ && event->button() == Qt::LeftButton && windowHandle()) {
    windowHandle()->startSystemMove();
    return;
  }
  QWidget::mousePressEvent(event);
}

}  // namespace platform::qt
