#pragma once
// The tray item over the StatusNotifierItem protocol, spoken by the program
// itself: Qt's own item takes its title and id from the application name,
// which is also the window class the desktop entry matches, so it could not
// be titled "Korvel Meet" without moving the window's class. The item
// registers with the desktop's StatusNotifierWatcher, again whenever a new
// watcher appears (a panel started late or restarted, GNOME's AppIndicator
// extension turned on again), and exports its menu over dbusmenu. Made while
// no watcher runs, it waits on the bus for one: the watcher's appearance is a
// signal of the bus, so nothing polls.

#include "platform/status_item.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QObject>

namespace platform::qt {

class DBusMenuExporter;
class StatusNotifierItemAdaptor;

struct SniIconPixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;  // ARGB32, each pixel in network byte order
};

struct SniToolTip {
  QString iconName;
  QList<SniIconPixmap> icon;
  QString title;
  QString text;
};

class StatusNotifierItem : public QObject, public StatusItem {
  Q_OBJECT
 public:
  // Whether a tray host is there to show such an item: a watcher on the bus
  // that says a host registered with it.
  static bool hostAvailable(QDBusConnection bus);

  // `id` stays the same from session to session; `title` is what a host shows
  // and a screen reader reads for the item.
  // `hostAtStart`: what hostAvailable said when the program chose this item.
  StatusNotifierItem(QDBusConnection bus, QString id, QString title, bool hostAtStart = true);
  ~StatusNotifierItem() override;

  void setIcon(const QIcon& icon) override;
  void setToolTip(const QString& toolTip) override;
  void setMenu(const std::vector<MenuItem>& items) override;
  void remove() override;
  bool shownByATrayHost() const override { return hostAtStart_; }

  // Read by the adaptor.
  const QString& id() const { return id_; }
  const QString& title() const { return title_; }
  const QString& iconName() const { return iconName_; }
  const QList<SniIconPixmap>& iconPixmaps() const { return pixmaps_; }
  const QString& toolTip() const { return toolTip_; }
  // A click anywhere on the item opens the menu, as on an XEmbed tray.
  void popUpMenu();

 private:
  void registerWithWatcher();

  QDBusConnection bus_;
  QString id_;
  QString title_;
  QString serviceName_;
  QString iconName_;
  QList<SniIconPixmap> pixmaps_;
  QString toolTip_;
  bool hostAtStart_ = true;
  bool registered_ = false;
  bool removed_ = false;
  StatusNotifierItemAdaptor* adaptor_;
  DBusMenuExporter* menuExporter_;
  QMenu menu_;
  QDBusServiceWatcher watcher_;
};

}  // namespace platform::qt

Q_DECLARE_METATYPE(platform::qt::SniIconPixmap)
Q_DECLARE_METATYPE(platform::qt::SniToolTip)
