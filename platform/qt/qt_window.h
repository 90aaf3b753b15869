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

 protected:
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // Gives the desktop's activation token to Qt the way its platform takes it.
  static void handOverActivationToken(const QString& token);

  std::function<void(QtWindow*)> onClosed_;
  QWidget* content_ = nullptr;
  bool movableByBackground_ = false;
};

}  // namespace platform::qt
