#pragma once
// The update dialog: a modal layer of the application frame over the meeting
// screen, lying over a barrier. A click on the barrier or Escape closes it
// unless the update is required.

#include "app/services/update_service.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>

class QPushButton;

namespace app {

class UpdateDialog : public QFrame {
  Q_OBJECT
 public:
  // Opens the dialog over the frame that holds `context`; null when there is none.
  static UpdateDialog* show(QWidget* context, const UpdateInfo& info);

  const UpdateInfo& info() const { return info_; }
  QCoro::Task<void> _downloadUpdate();
  void close();
  bool isShown() const { return !closed_; }

 signals:
  void closed();

 protected:
  // Presses that no widget of the dialog took stop here: only a press on the
  // barrier around the dialog is a click outside it.
  void mousePressEvent(QMouseEvent* event) override;
  // The keyboard stays in the dialog: Tab and Shift+Tab go round its buttons,
  // Enter presses the focused one (the default one where none has focus).
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  UpdateDialog(const UpdateInfo& info, QWidget* barrier);
  void build();

  UpdateInfo info_;
  QWidget* barrier_;
  QList<QPushButton*> buttons_;  // in their order on the screen; the last is the default
  QPointer<QWidget> focusBefore_;  // where the focus goes back to when the dialog goes
  bool closed_ = false;
};

}  // namespace app
