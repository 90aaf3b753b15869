#pragma once
// The tray item over QSystemTrayIcon, for trays without a StatusNotifierItem
// host (XEmbed).

#include "platform/status_item.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

namespace platform::qt {

// The menu's entries as QActions that run their item's action.
void fillMenu(QMenu& menu, const std::vector<MenuItem>& items);

class QtStatusItem : public QObject, public StatusItem {
  Q_OBJECT
 public:
  QtStatusItem();
  ~QtStatusItem() override;
  void setIcon(const QIcon& icon) override;
  void setToolTip(const QString& toolTip) override;
  void setMenu(const std::vector<MenuItem>& items) override;
  void remove() override;

  QSystemTrayIcon& trayIcon() { return tray_; }

 private:
  QSystemTrayIcon tray_;
  QMenu menu_;
  bool removed_ = false;
};

}  // namespace platform::qt
