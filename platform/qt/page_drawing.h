#pragma once
// How the window puts the web engine's pages on the screen. Without a GPU the
// engine draws pages in software, and Qt Quick, which shows them in the
// window, would still compose the whole window with OpenGL emulated on the
// CPU: it compiles its shaders on the main thread while the first page
// loads, and copies the whole window at each repaint. Qt Quick's software
// renderer keeps the window a plain raster one, and the first page is on the
// screen sooner (bench/README.md). With a GPU nothing changes.
//
// Drawn in software, nothing in the program uses OpenGL. The web engine still
// makes a shared OpenGL context while the application object is made, which
// loads and starts the GL driver (Mesa's, tens of MiB with its compiler)
// that then stays unused: the window system's OpenGL (X11's or Wayland's) is
// left out for that, and the context is never made. Except on Wayland before
// Qt 6.8: Qt draws the window's own frame (title bar, buttons, borders) there
// only while a client-buffer integration, which is OpenGL, is loaded, and
// desktops such as GNOME and weston draw none for it; where the compositor
// draws frames itself (KWin, sway) none of Qt's is needed
// (wayland_frame_probe.h).

#include <QString>
#include <QStringList>

namespace platform::qt {

struct PageDrawing {
  bool software = false;
  QString reason;  // for the log
  // The window system's OpenGL is left out while the application object is
  // made (QT_XCB_GL_INTEGRATION set to none, and on Wayland
  // QT_WAYLAND_CLIENT_BUFFER_INTEGRATION where that costs the window no
  // frame), unless the user set one of those variables.
  bool withoutOpenGL = false;
  bool waylandWithoutOpenGL = false;
};

// `engineSwitches`: what the engine reads (common/engine_switches.h);
// `gpuPresent`: the machine has a GPU the engine could draw with;
// `userBackend`: Qt Quick's back end as the user chose it (QT_QUICK_BACKEND),
// which is left as it is; `userGlIntegration`: QT_XCB_GL_INTEGRATION or
// QT_WAYLAND_CLIENT_BUFFER_INTEGRATION as the user set them, also left as they are;
// `waylandFrameNeedsOpenGL`: this Qt draws a Wayland window's frame only with
// a client-buffer integration loaded (before 6.8).
PageDrawing choosePageDrawing(const QStringList& engineSwitches, bool gpuPresent, const QString& userBackend,
                              const QString& userGlIntegration = {}, bool waylandFrameNeedsOpenGL = false);

// Whether OpenGL was left out on the window system Qt chose (its platform name).
bool openGLLeftOutOn(const PageDrawing& drawing, const QString& platformName);

// The start's line about the renderer, once the window system is known.
QString pageDrawingLine(const PageDrawing& drawing, const QString& platformName);

// Chooses for this machine and applies the choice. Before the application
// object exists: the engine and Qt set up their OpenGL sharing with it.
PageDrawing setUpPageDrawing(const QStringList& engineSwitches);

// Right after the application object is made: the window system has read
// what it needed, and what the program starts later (a browser for a link)
// gets the environment as the user left it.
void finishPageDrawingSetUp(const PageDrawing& drawing);

// What Qt and the engine say when the program left OpenGL out on purpose:
// expected, so not worth a line in the system log.
bool isNoticeOfOpenGLLeftOut(const QString& message);

}  // namespace platform::qt
