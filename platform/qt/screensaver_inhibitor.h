#pragma once
// Idle inhibition through the desktop's screen saver service
// (org.freedesktop.ScreenSaver Inhibit/UnInhibit on the session bus).

#include "platform/idle_inhibitor.h"

#include <QObject>

#include <optional>

namespace platform::qt {

class ScreenSaverInhibitor : public QObject, public IdleInhibitor {
  Q_OBJECT
 public:
  ~ScreenSaverInhibitor() override;
  void hold(const QString& reason, std::function<void(bool, const QString&)> done) override;
  void release() override;

 private:
  void unInhibit(uint cookie);

  // Whether a hold is wanted, and the service's cookie once it answered.
  bool wanted_ = false;
  bool asking_ = false;
  std::optional<uint> cookie_;
};

}  // namespace platform::qt
