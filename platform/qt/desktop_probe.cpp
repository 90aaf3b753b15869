/*
 * Puts two questions to the X server on a helper thread with its own connection. Both getters join
 * that thread before reading the plain members it writes, so no lock is needed.
 */
#include "platform/qt/desktop_probe.h"

#include "platform/qt/x11_modifier_source.h"

#include <X11/Xlib.h>

#include <string>

namespace platform::qt {
namespace {

bool trayManagerOwnsSelection(Display* display) {
  // Screen 0 gives "_NET_SYSTEM_TRAY_S0".
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  return selection != None && XGetSelectionOwner(display, selection) != None;
}

}  // namespace

DesktopProbe::DesktopProbe(bool x11, bool keyboardMonitor) {
  if (!x11) return;
  helper_ = std::thread([this, keyboardMonitor] {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    xembedTray_ = trayManagerOwnsSelection(display);
    if (keyboardMonitor)
      modifierSource_ = X11ModifierSource::open(display);
    else
      XCloseDisplay(display);
  });
}

// Joined before the members go: the helper writes to them, and destroying a std::thread that is
// still joinable ends the program.
DesktopProbe::~DesktopProbe() { wait(); }

void DesktopProbe::wait() {
  if (helper_.joinable()) helper_.join();
}

std::unique_ptr<X11ModifierSource> DesktopProbe::takeModifierSource() {
  wait();
  return std::move(modifierSource_);
}

bool DesktopProbe::xembedTrayRuns() {
  wait();
  return xembedTray_;
}

}  // namespace platform::qt
