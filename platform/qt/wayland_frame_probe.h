#pragma once
// Whether the Wayland compositor draws its windows' frames itself
// (server-side decorations: KWin, sway and other wlroots desktops offer them;
// GNOME's mutter and weston do not). Qt then asks it to, and draws no frame
// of its own. Asked before the application object exists, on a connection of
// its own (one round trip), through libwayland-client loaded only for the
// question, so an X11 start loads nothing for it. Any thread.

#include <QByteArray>

namespace platform::qt {

// `display`: the compositor's socket as WAYLAND_DISPLAY names it (empty:
// Wayland's default). False when no compositor answers.
bool compositorDrawsWindowFrames(const QByteArray& display);

}  // namespace platform::qt
