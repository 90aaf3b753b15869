/*
 * Puts a dialog inside a barrier it creates itself, which ties the life of the dialog to that
 * barrier. The constructor notes the focused widget, open() lays the dialog out and hands the
 * layer to the frame, and closeLayer() hides it, schedules the barrier with the dialog in it for
 * deletion and restores the focus. Key handling works from focusOrder_, which subclasses fill.
 */
#include "app/widgets/modal_dialog.h"

#include "app/meet_app.h"
#include "app/widgets/modal_barrier.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace app {
namespace {

QSet<QString>& dialogClasses() {
  static QSet<QString> classes;
  return classes;
}

QAccessibleInterface* accessibleDialog(const QString& className, QObject* object) {
  if (dialogClasses().contains(className)) return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Dialog);
  return nullptr;
}

}  // namespace

void readAsDialog(const char* className) {
  // The set is empty only until the first class is registered, so the factory is installed once
  // however many classes follow.
  if (dialogClasses().isEmpty()) QAccessible::installFactory(accessibleDialog);
  dialogClasses().insert(QString::fromLatin1(className));
}

ModalDialog::ModalDialog(MeetApp* frame)
    : QFrame(new ModalBarrier(frame)),
      frame_(frame),
      barrier_(static_cast<ModalBarrier*>(parentWidget())),
      focusBefore_(QApplication::focusWidget()) {
  setAutoFillBackground(true);
  setFrameShape(QFrame::StyledPanel);
}

void ModalDialog::open(QWidget* first) {
  auto* center = new QVBoxLayout(barrier_);
  center->addStretch();
  center->addWidget(this, 0, Qt::AlignHCenter);
  center->addStretch();
  frame_->addModalLayer(barrier_);
  first->setFocus(Qt::ActiveWindowFocusReason);
}

bool ModalDialog::closeLayer() {
  if (closed_) return false;
  // Set before the signal, so a slot that calls closeLayer() again gets false and nothing is torn
  // down twice.
  closed_ = true;
  emit closed();
  barrier_->hide();
  barrier_->deleteLater();
  if (focusBefore_) focusBefore_->setFocus(Qt::OtherFocusReason);
  return true;
}

void ModalDialog::mousePressEvent(QMouseEvent* event) { event->accept(); }

bool ModalDialog::focusNextPrevChild(bool next) {
  if (focusOrder_.isEmpty()) return false;
  const qsizetype at = focusOrder_.indexOf(QApplication::focusWidget());
  const qsizetype count = focusOrder_.size();
  // Going back adds count - 1, which keeps the sum from turning negative: with three widgets,
  // Shift+Tab from 0 gives (0 + 2) % 3 = 2. Focus outside the list starts at 0.
  const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
  focusOrder_[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void ModalDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (focused && focusOrder_.contains(focused))
      focused->click();
    else
      pressDefault();
    return;
  }
  QFrame::keyPressEvent(event);  // Escape goes on to the barrier
}

}  // namespace app
