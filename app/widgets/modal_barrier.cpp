#include "app/widgets/modal_barrier.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSet>

namespace app {

ModalBarrier::ModalBarrier(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("modalBarrier"));
  setFocusPolicy(Qt::StrongFocus);
}

void ModalBarrier::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138)); }

void ModalBarrier::mousePressEvent(QMouseEvent*) {
  if (onDismiss) onDismiss();
}

void ModalBarrier::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && onDismiss) onDismiss();
}

void moveFocusRound(const QList<QWidget*>& order, bool next) {
  if (order.isEmpty()) return;
  const qsizetype at = order.indexOf(QApplication::focusWidget());
  const qsizetype count = order.size();
  const qsizetype to = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
  order[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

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
  if (dialogClasses().isEmpty()) QAccessible::installFactory(accessibleDialog);
  dialogClasses().insert(QString::fromLatin1(className));
}

}  // namespace app
