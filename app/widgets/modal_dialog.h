#pragma once
// A dialog drawn as a modal layer of the application frame: centred over a
// dimmed barrier, read by a screen reader as a dialog, the keyboard kept in
// its focus order (Tab and Shift+Tab go round it), Enter pressing the focused
// button or the dialog's default action, and the focus given back to where it
// was when the dialog goes. Subclasses build their contents, then open().

#include <QFrame>
#include <QList>
#include <QPointer>

namespace app {

class MeetApp;
class ModalBarrier;

class ModalDialog : public QFrame {
  Q_OBJECT
 public:
  bool isShown() const { return !closed_; }

 signals:
  void closed();

 protected:
  explicit ModalDialog(MeetApp* frame);

  ModalBarrier* barrier() const { return barrier_; }
  // Lays the dialog over the frame with the focus on `first`.
  void open(QWidget* first);
  // Takes the layer away and gives the focus back; false when it was gone already.
  bool closeLayer();
  // Enter where no button of the dialog has the focus.
  virtual void pressDefault() = 0;

  // The widgets the keyboard goes round, in their order on the screen.
  QList<QWidget*> focusOrder_;

  // Presses that no widget of the dialog took stop here: only a press on the
  // barrier around the dialog is a click outside it.
  void mousePressEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  MeetApp* frame_;
  ModalBarrier* barrier_;
  QPointer<QWidget> focusBefore_;
  bool closed_ = false;
};

// Makes widgets of the class named `className` read as dialogs by a screen
// reader, named by their accessible name. Once per class.
void readAsDialog(const char* className);

}  // namespace app
