#include "platform/qt/page_drawing.h"

#include "common/wayland_session.h"
#include "platform/qt/wayland_frame_probe.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QQuickWindow>
#include <QVersionNumber>

namespace platform::qt {

namespace {

// How each window system's OpenGL is left out: X11's integration "none",
// and on Wayland a client-buffer integration of no name known, which loads none.
constexpr char kGlIntegration[] = "QT_XCB_GL_INTEGRATION";
constexpr char kWaylandBufferIntegration[] = "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION";

// Whether Qt will take Wayland: asked for, or a Wayland session (Qt's own
// choice since 6.3, also on GNOME).
bool headingForWayland() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (!platform.isEmpty()) return platform.startsWith("wayland");
  return common::inWaylandSession();
}

}  // namespace

PageDrawing choosePageDrawing(const QStringList& engineSwitches, bool gpuPresent, const QString& userBackend,
                              const QString& userGlIntegration, bool waylandFrameNeedsOpenGL) {
  PageDrawing drawing;
  if (!userBackend.isEmpty()) {
    drawing.reason = QStringLiteral("Qt Quick's back end is set by QT_QUICK_BACKEND=") + userBackend;
    return drawing;
  }
  if (engineSwitches.contains(QStringLiteral("--disable-gpu")))
    drawing = {true, QStringLiteral("the engine draws without a GPU (--disable-gpu)")};
  else if (!gpuPresent)
    drawing = {true, QStringLiteral("no GPU render node under /dev/dri")};
  else
    drawing.reason = QStringLiteral("a GPU is there");
  drawing.withoutOpenGL = drawing.software && userGlIntegration.isEmpty();
  drawing.waylandWithoutOpenGL = drawing.withoutOpenGL && !waylandFrameNeedsOpenGL;
  return drawing;
}

bool openGLLeftOutOn(const PageDrawing& drawing, const QString& platformName) {
  return platformName.startsWith(QLatin1String("wayland")) ? drawing.waylandWithoutOpenGL : drawing.withoutOpenGL;
}

QString pageDrawingLine(const PageDrawing& drawing, const QString& platformName) {
  QString line = QStringLiteral("Pages drawn ") +
                 (drawing.software ? QStringLiteral("by Qt Quick's software renderer: ")
                                   : QStringLiteral("with Qt Quick's default renderer: ")) +
                 drawing.reason;
  if (openGLLeftOutOn(drawing, platformName))
    line += QStringLiteral("; OpenGL is not loaded");
  else if (drawing.withoutOpenGL)
    line += QStringLiteral("; OpenGL is loaded for the window's frame, which this Qt draws on Wayland only with it");
  return line;
}

PageDrawing setUpPageDrawing(const QStringList& engineSwitches) {
  // A render node is what the engine's GPU process would open; without one
  // OpenGL is emulated on the CPU.
  const bool gpuPresent =
      !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
  QString userBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
  if (userBackend.isEmpty()) userBackend = qEnvironmentVariable("QMLSCENE_DEVICE");
  const QString userGlIntegration = qEnvironmentVariable(kGlIntegration) + qEnvironmentVariable(kWaylandBufferIntegration);
  PageDrawing drawing = choosePageDrawing(engineSwitches, gpuPresent, userBackend, userGlIntegration);
  // Qt before 6.8 gives a Wayland window decorations only when its
  // client-buffer integration supports them, and with none loaded there is no
  // integration to ask (QWaylandDisplay::supportsWindowDecoration). A
  // compositor that draws frames itself needs none of Qt's: asked only when
  // the answer matters.
  if (drawing.waylandWithoutOpenGL && QLibraryInfo::version() < QVersionNumber(6, 8) && headingForWayland() &&
      !compositorDrawsWindowFrames(qgetenv("WAYLAND_DISPLAY")))
    drawing = choosePageDrawing(engineSwitches, gpuPresent, userBackend, userGlIntegration, true);
  if (drawing.withoutOpenGL) qputenv(kGlIntegration, "none");
  if (drawing.waylandWithoutOpenGL) qputenv(kWaylandBufferIntegration, "none");
  if (drawing.software)
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  else
    // The engine shares OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return drawing;
}

void finishPageDrawingSetUp(const PageDrawing& drawing) {
  if (drawing.withoutOpenGL) qunsetenv(kGlIntegration);
  if (drawing.waylandWithoutOpenGL) qunsetenv(kWaylandBufferIntegration);
}

bool isNoticeOfOpenGLLeftOut(const QString& message) {
  // Qt's Wayland platform, which found no client-buffer integration of that
  // name; Qt's X11 platform, asked for the engine's context (Qt 6.4) or for the
  // surface of the engine's probe of the GPU's maker through OpenGL (6.8),
  // the probe itself and then its try with Vulkan, which fails where no
  // Vulkan driver is installed; and the engine, which lists what it found
  // and goes on without OpenGL, as it does with --disable-gpu anyway.
  static const QLatin1String notices[] = {
      QLatin1String("Failed to load client buffer integration"),
      QLatin1String("Available client buffer integrations"),
      QLatin1String("QXcbIntegration: Cannot create platform OpenGL context"),
      QLatin1String("QXcbIntegration: Cannot create platform offscreen surface"),
      QLatin1String("QRhiGles2: Failed to create temporary context"),
      QLatin1String("QRhiGles2: Failed to create context"),
      QLatin1String("Failed to create Vulkan instance"),
      QLatin1String("Failed to create platform Vulkan instance"),
      QLatin1String("Unable to detect GPU vendor."),
      QLatin1String("GL Type: disabled"),
      QLatin1String("No suitable graphics backend found"),
  };
  const QString text = message.trimmed();
  for (const QLatin1String& notice : notices)
    if (text.startsWith(notice)) return true;
  return false;
}

}  // namespace platform::qt
