#pragma once
// A top-level QWidget window.

#include "platform/window.h"

#include <QWidget>

#include <functional>

namespace platform::qt {

class QtWindow : public QWidget, public Window {
  Q_OBJECT
 public:
  // `onClosed` runs from the close event, while the window still reports
  // itself visible (Qt hides it afterwards).
  explicit QtWindow(std::function<void(QtWindow*)> onClosed);

  void setContent(QWidget* content) override;
  void setMovableByWindowBackground(bool movable) override { movableByBackground_ = movable; }
  void setDarkAppearance() override;
  void setClearBackground() override;
  void setFrame(const Rect& frame, bool display) override;
  Rect frame() const override;
  void show() override { QWidget::show(); }
  void bringToFront(const QString& activationToken = {}) override;
  // A minimised window is nobody's to look at, even in the moment before the
  // desktop's focus change reaches Qt.
  bool isActive() const override { return isActiveWindow() && !isMinimized() && isVisible(); }
  void watchActivation(std::function<void(bool)> changed) override { activationChanged_ = std::move(changed); }

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Gives the desktop's activation token to Qt the way its platform takes it.
  static void handOverActivationToken(const QString& token);

  std::function<void(QtWindow*)> onClosed_;
  std::function<void(bool)> activationChanged_;
  QWidget* content_ = nullptr;
  bool movableByBackground_ = false;
};

}  // namespace platform::qt
