#include "platform/qt/desktop_probe.h"

#include "platform/qt/status_notifier_item.h"
#include "platform/qt/x11_modifier_source.h"

#include <QDBusConnection>

#include <X11/Xlib.h>

#include <string>

namespace platform::qt {
namespace {

bool trayManagerOwnsSelection(Display* display) {
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return selection != None && XGetSelectionOwner(display, selection) != None;
}

}  // namespace

DesktopProbe::DesktopProbe(bool x11) {
  busHelper_ =
      std::thread([this] { statusNotifierHost_ = StatusNotifierItem::hostAvailable(QDBusConnection::sessionBus()); });
  if (!x11) return;
  x11Helper_ = std::thread([this] {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    xembedTray_ = trayManagerOwnsSelection(display);
    modifierSource_ = X11ModifierSource::open(display);
  });
}

DesktopProbe::~DesktopProbe() {
  wait(busHelper_);
  wait(x11Helper_);
}

void DesktopProbe::wait(std::thread& helper) {
  if (helper.joinable()) helper.join();
}

bool DesktopProbe::statusNotifierHostRuns() {
  wait(busHelper_);
  return statusNotifierHost_;
}

bool DesktopProbe::xembedTrayRuns() {
  wait(x11Helper_);
  return xembedTray_;
}

std::unique_ptr<X11ModifierSource> DesktopProbe::takeModifierSource() {
  wait(x11Helper_);
  return std::move(modifierSource_);
}

}  // namespace platform::qt
