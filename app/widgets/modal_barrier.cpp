/*
 * Paints a translucent black layer over its area and turns mouse presses and Escape into calls of
 * onDismiss; while onDismiss is unset, both do nothing.
 */
#include "app/widgets/modal_barrier.h"

#include <QKeyEvent>
#include <QPainter>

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

}  // namespace app
