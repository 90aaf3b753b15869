#pragma once
// The item the program puts into the desktop's tray, with its menu.
// Main thread only.

#include <QIcon>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

namespace platform {

struct MenuItem {
  QString title;
  std::function<void()> action;
  QKeySequence keyEquivalent;
  bool separator = false;

  static MenuItem separatorItem() { return MenuItem{{}, {}, {}, true}; }
};

class StatusItem {
 public:
  virtual ~StatusItem() = default;
  // An icon with a name is looked up in the desktop's icon theme first, so
  // tray hosts can recolour symbolic icons to their panel; the pixmaps are the fallback.
  virtual void setIcon(const QIcon& icon) = 0;
  virtual void setToolTip(const QString& toolTip) = 0;
  // The menu is built once; a click on the item opens it.
  virtual void setMenu(const std::vector<MenuItem>& items) = 0;
  // Takes the item out of the tray.
  virtual void remove() = 0;
  // Whether a tray host was there to show the item when it was made. One made
  // without waits for a host and is shown, as it is then, once one starts.
  virtual bool shownByATrayHost() const { return true; }
};

}  // namespace platform
