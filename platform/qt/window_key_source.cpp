#include "platform/qt/window_key_source.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace platform::qt {
namespace {

std::optional<ModifierKey> modifierOf(int key) {
  switch (key) {
    case Qt::Key_Shift: return ModifierKey::Shift;
    case Qt::Key_Control: return ModifierKey::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return ModifierKey::Alt;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return ModifierKey::Super;
    case Qt::Key_CapsLock: return ModifierKey::CapsLock;
    default: return std::nullopt;
  }
}

}  // namespace

WindowKeySource::WindowKeySource() { QGuiApplication::instance()->installEventFilter(this); }

WindowKeySource::~WindowKeySource() {
  if (QGuiApplication::instance()) QGuiApplication::instance()->removeEventFilter(this);
}

bool WindowKeySource::eventFilter(QObject* watched, QEvent* event) {
  // Each key event is seen once, at its window (the widgets below get it again).
  if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !qobject_cast<QWindow*>(watched))
    return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const std::optional<ModifierKey> modifier = modifierOf(key->key());
  if (!modifier || key->isAutoRepeat()) return false;
  // The scan code tells the left key from the right one; the key itself where there is none.
  const int code = key->nativeScanCode() ? int(key->nativeScanCode()) : key->key();
  if (!table_.contains(code)) {
    table_[code] = *modifier;
    state_.setKeyTable(table_);
  }
  // A key event can reach the filter more than once (the window, then again on
  // its way to the widget): a press of a key already held is no change.
  if (event->type() == QEvent::KeyPress && state_.holds(code)) return false;
  const std::optional<quint64> flags = event->type() == QEvent::KeyPress ? state_.press(code) : state_.release(code);
  if (flags && handler_) handler_(FlagsChangedEvent{*flags, wallClockMicroseconds()});
  return false;
}

}  // namespace platform::qt
