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

// Moves the focus to the next (Tab) or previous (Shift+Tab) widget of
// `order`, round from the last to the first: the keyboard stays in a dialog.
void moveFocusRound(const QList<QWidget*>& order, bool next);

// Makes widgets of the class named `className` read as dialogs by a screen
// reader, named by their accessible name. Once per class.
void readAsDialog(const char* className);

}  // namespace app
