#pragma once
// A tray item's menu exported over com.canonical.dbusmenu, the protocol tray
// hosts of StatusNotifierItems read and show themselves. Item 0 is the root;
// each entry is numbered from 1 in order. Main thread only.

#include "platform/status_item.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariantMap>

#include <vector>

namespace platform::qt {

struct DBusMenuLayout {
  int id = 0;
  QVariantMap properties;
  QList<DBusMenuLayout> children;
};

struct DBusMenuItemProperties {
  int id = 0;
  QVariantMap properties;
};

struct DBusMenuItemPropertyNames {
  int id = 0;
  QStringList names;
};

struct DBusMenuEvent {
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};

class DBusMenuAdaptor;

class DBusMenuExporter : public QObject {
  Q_OBJECT
 public:
  explicit DBusMenuExporter(QObject* parent = nullptr);
  ~DBusMenuExporter() override;

  bool publish(QDBusConnection bus, const QString& path);
  void unpublish();
  void setItems(const std::vector<MenuItem>& items);

  // What the protocol asks; the adaptor hands each call here.
  DBusMenuLayout layout(int parentId, int depth) const;
  QVariantMap propertiesOf(int id) const;
  bool exists(int id) const { return id == 0 || (id > 0 && id <= static_cast<int>(items_.size())); }
  void event(int id, const QString& eventId);
  uint revision() const { return revision_; }

 private:
  std::vector<MenuItem> items_;
  uint revision_ = 1;
  DBusMenuAdaptor* adaptor_;
  QDBusConnection bus_{QString()};
  QString path_;
};

// Qt's mnemonic marks ("&File", "&&") as dbusmenu writes them ("_File", "&"); a
// literal underscore is doubled.
QString dbusMenuLabel(const QString& title);

}  // namespace platform::qt

Q_DECLARE_METATYPE(platform::qt::DBusMenuLayout)
Q_DECLARE_METATYPE(platform::qt::DBusMenuItemProperties)
Q_DECLARE_METATYPE(platform::qt::DBusMenuItemPropertyNames)
Q_DECLARE_METATYPE(platform::qt::DBusMenuEvent)
