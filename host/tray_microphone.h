#pragma once
// The tray's microphone: an icon that shows whether the page's microphone is
// open, and a small menu (toggle, show the window, quit). Main thread only.

#include "platform/application.h"
#include "platform/system_log.h"

#include <QColor>
#include <QIcon>

#include <functional>

namespace host {

class TrayMicrophone {
 public:
  struct Actions {
    std::function<void()> toggleMic;
    std::function<void()> showWindow;
    std::function<void()> quit;
  };

  TrayMicrophone(platform::Application& application, platform::SystemLog& log);

  // Puts the item in the tray, muted until the page reports otherwise. Logs
  // one line when the desktop has no tray.
  void show(Actions actions);
  void setMuted(bool muted);
  void remove();

  // The red of the muted microphone (the system red).
  static inline const QColor kSystemRed = QColor(0xFF, 0x3B, 0x30);
  static constexpr char kUnmutedDescription[] = "Микрофон включён";
  // The symbol drawn in one colour at the sizes trays use; null when the symbol does not exist.
  static QIcon tintedImage(const QString& symbolName, const QColor& color, double pointSize);

 private:
  platform::Application& application_;
  platform::SystemLog& log_;
  platform::StatusItem* item_ = nullptr;
};

}  // namespace host
