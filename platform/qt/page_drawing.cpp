#include "platform/qt/page_drawing.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickWindow>

namespace platform::qt {

PageDrawing choosePageDrawing(const QStringList& engineSwitches, bool gpuPresent, const QString& userBackend) {
  if (!userBackend.isEmpty()) return {false, QStringLiteral("Qt Quick's back end is set by QT_QUICK_BACKEND=") + userBackend};
  if (engineSwitches.contains(QStringLiteral("--disable-gpu")))
    return {true, QStringLiteral("the engine draws without a GPU (--disable-gpu)")};
  if (!gpuPresent) return {true, QStringLiteral("no GPU render node under /dev/dri")};
  return {false, QStringLiteral("a GPU is there")};
}

PageDrawing setUpPageDrawing(const QStringList& engineSwitches) {
  // A render node is what the engine's GPU process would open; without one
  // OpenGL is emulated on the CPU.
  const bool gpuPresent =
      !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
  QString userBackend = qEnvironmentVariable("QT_QUICK_BACKEND");
  if (userBackend.isEmpty()) userBackend = qEnvironmentVariable("QMLSCENE_DEVICE");
  const PageDrawing drawing = choosePageDrawing(engineSwitches, gpuPresent, userBackend);
  if (drawing.software)
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  else
    // The engine shares OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return drawing;
}

}  // namespace platform::qt
