#include "platform/qt/qt_status_item.h"

#include <QCursor>

namespace platform::qt {

QtStatusItem::QtStatusItem() {
  tray_.setContextMenu(&menu_);
  // XEmbed trays show the menu only on a right click by themselves; any
  // click on the item opens it.
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick ||
        reason == QSystemTrayIcon::MiddleClick)
      menu_.popup(QCursor::pos());
  });
}

QtStatusItem::~QtStatusItem() = default;

void QtStatusItem::setIcon(const QIcon& icon) {
  tray_.setIcon(icon);
  // Shown once it has an icon: an empty item would flash in the tray first.
  if (!tray_.isVisible() && !removed_) tray_.show();
}
void QtStatusItem::setToolTip(const QString& toolTip) { tray_.setToolTip(toolTip); }

void fillMenu(QMenu& menu, const std::vector<MenuItem>& items) {
  menu.clear();
  for (const MenuItem& item : items) {
    if (item.separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(item.title);
    action->setShortcut(item.keyEquivalent);
    action->setShortcutVisibleInContextMenu(true);
    if (item.action) QObject::connect(action, &QAction::triggered, action, [fn = item.action] { fn(); });
  }
}

void QtStatusItem::setMenu(const std::vector<MenuItem>& items) { fillMenu(menu_, items); }

void QtStatusItem::remove() {
  removed_ = true;
  tray_.hide();
}

}  // namespace platform::qt
