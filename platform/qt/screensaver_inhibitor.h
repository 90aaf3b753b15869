#pragma once
// Idle inhibition through the desktop's screen saver service
// (org.freedesktop.ScreenSaver Inhibit/UnInhibit on the session bus), or,
// on a bus without that service, through the desktop's Inhibit portal
// (org.freedesktop.portal.Inhibit, the idle flag), held until its request
// object is closed.

#include "platform/idle_inhibitor.h"

#include <QObject>

#include <QString>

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
  void holdThroughPortal(const QString& reason, std::function<void(bool, const QString&)> done);

  // Whether a hold is wanted, and the service's cookie (or the portal's
  // request object) once it answered.
  bool wanted_ = false;
  bool asking_ = false;
  std::optional<uint> cookie_;
  QString portalHold_;
};

}  // namespace platform::qt
