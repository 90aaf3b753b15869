#pragma once
// Whether the desktop session is a Wayland one, whatever window system the
// program itself talks to (an X11 client there runs on Xwayland).

#include <QByteArray>
#include <QtGlobal>

namespace common {

inline bool inWaylandSession() {
  return qgetenv("XDG_SESSION_TYPE") == "wayland" || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

}  // namespace common
