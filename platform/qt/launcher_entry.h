#pragma once
// The count on the program's launcher icon, as docks and panels (KDE's task
// manager, Ubuntu's and GNOME's docks) read it: the LauncherEntry `Update`
// signal on the session bus, naming the program by its desktop file.

#include <QtGlobal>

namespace platform::qt {

// 0 hides the count. Nothing happens without a session bus.
void sendLauncherCount(qint64 count);

}  // namespace platform::qt
