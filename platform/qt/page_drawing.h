#pragma once
// How the window puts the web engine's pages on the screen. Without a GPU the
// engine draws pages in software, and Qt Quick, which shows them in the
// window, would still compose the whole window with OpenGL emulated on the
// CPU: it compiles its shaders on the main thread while the first page
// loads, and copies the whole window at each repaint. Qt Quick's software
// renderer keeps the window a plain raster one, and the first page is on the
// screen sooner (bench/README.md). With a GPU nothing changes.

#include <QString>
#include <QStringList>

namespace platform::qt {

struct PageDrawing {
  bool software = false;
  QString reason;  // for the log
};

// `engineSwitches`: what the engine reads (common/engine_switches.h);
// `gpuPresent`: the machine has a GPU the engine could draw with;
// `userBackend`: Qt Quick's back end as the user chose it (QT_QUICK_BACKEND),
// which is left as it is.
PageDrawing choosePageDrawing(const QStringList& engineSwitches, bool gpuPresent, const QString& userBackend);

// Chooses for this machine and applies the choice. Before the application
// object exists: the engine and Qt set up their OpenGL sharing with it.
PageDrawing setUpPageDrawing(const QStringList& engineSwitches);

}  // namespace platform::qt
