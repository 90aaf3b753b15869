#pragma once
// The modifier keys seen by the program's own windows: the local monitor
// where no global view of the keyboard exists (Wayland). An event filter on
// the application reads key presses and releases delivered to our windows;
// which keys are held is kept by the same portable ModifierState as on X11.

#include "platform/modifier_state.h"

#include <QObject>

#include <functional>

namespace platform::qt {

class WindowKeySource : public QObject {
  Q_OBJECT
 public:
  WindowKeySource();
  ~WindowKeySource() override;
  void setHandler(std::function<void(const FlagsChangedEvent&)> handler) { handler_ = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ModifierState state_;
  std::map<int, ModifierKey> table_;
  std::function<void(const FlagsChangedEvent&)> handler_;
};

}  // namespace platform::qt
