#pragma once
// The dimmed layer under a modal dialog of the application frame. A press on
// it, or Escape that reaches it, is a dismissal (when the dialog allows one).

#include <QWidget>

#include <functional>

namespace app {

class ModalBarrier : public QWidget {
 public:
  explicit ModalBarrier(QWidget* parent);
  std::function<void()> onDismiss;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace app
