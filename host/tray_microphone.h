#pragma once
// The tray's microphone: an icon that shows whether the page's microphone is
// open, and a small menu (toggle, show the window, quit). Main thread only.

#include "platform/application.h"
#include "platform/system_log.h"

#include <QColor>
#include <QIcon>

#include <map>
#include <tuple>

class QPainter;

#include <functional>

namespace host {

class TrayMicrophone {
 public:
  struct Actions {
    std::function<void()> toggleMic;
    std::function<void()> showWindow;
    std::function<void()> quit;
    // Shown only while the screen is being shown.
    std::function<void()> stopScreenShare;
  };

  TrayMicrophone(platform::Application& application, platform::SystemLog& log);

  // Puts the item in the tray, muted until the page reports otherwise. Logs
  // one line when the desktop has no tray.
  void show(Actions actions);
  void setMuted(bool muted);
  // A badge in the icon's corner while there are unread notifications; 0 takes it away.
  void setUnreadCount(qint64 count);
  // While the page shows the screen: a mark in the icon's bottom left corner
  // and a menu item that stops it.
  void setScreenShared(bool shared);
  void remove();

  // The red of the muted microphone (the system red).
  static inline const QColor kSystemRed = QColor(0xFF, 0x3B, 0x30);
  static constexpr char kUnmutedDescription[] = "Микрофон включён";
  // The muted state in words too: its red is not all a person may see of it.
  static constexpr char kMutedDescription[] = "Микрофон выключен";
  // The symbol drawn in one colour at the sizes trays use; null when the symbol does not exist.
  static QIcon tintedImage(const QString& symbolName, const QColor& color, double pointSize);
  // The badge's blue (the system blue): apart from the muted red and the unmuted white.
  static inline const QColor kBadgeBlue = QColor(0x0A, 0x84, 0xFF);
  // `icon` with the count in a blue disc at its top right corner, at the sizes trays use.
  static QIcon withBadge(const QIcon& icon, qint64 count);
  // The screen-sharing mark's purple: apart from the red, the white and the badge's blue.
  static inline const QColor kSharePurple = QColor(0xAF, 0x52, 0xDE);
  // `icon` with a small screen in its bottom left corner, at the sizes trays use.
  static QIcon withShareMark(const QIcon& icon);

 private:
  platform::Application& application_;
  platform::SystemLog& log_;
  void showIcon();
  // The icon of one look (muted, sharing, the badge's text), drawn once and kept.
  const QIcon& iconOf(bool muted, bool shared, qint64 unread);
  void buildMenu();
  // `icon` at the sizes trays use, with `draw` painted over each.
  static QIcon overlaid(const QIcon& icon, const std::function<void(QPainter&, int size)>& draw);

  platform::StatusItem* item_ = nullptr;
  bool muted_ = true;
  qint64 unread_ = 0;
  bool screenShared_ = false;
  Actions actions_;
  // Every look drawn so far: at most 2 × 2 × 11 (no badge, 1–9, "9+"). A new
  // icon for each change would fill Qt's pixmap cache (10 MB) with drawings
  // of icons that are gone, as each new icon's pixmaps are cached anew.
  std::map<std::tuple<bool, bool, qint64>, QIcon> looks_;
};

}  // namespace host
