/*
 * Serves a flat list of menu items to a tray host over D-Bus. publish registers the exporter at an
 * object path, and the host's calls enter through the adaptor's slots, which read the items and
 * the revision from the exporter. setItems replaces the list, raises the revision and emits
 * LayoutUpdated, so that a host can fetch the layout again. A click comes back through Event or
 * EventGroup and runs the item's action from the event loop. The stream operators fix the wire
 * form of the structures, so writing and reading must keep the same field order.
 */
#include "platform/qt/dbus_menu.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QMetaObject>

namespace platform::qt {

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuLayout& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  // Children travel as variants because a D-Bus signature cannot refer to itself; the nested
  // structure is hidden inside the variant.
  arg.beginArray(qMetaTypeId<QDBusVariant>());
  for (const DBusMenuLayout& child : item.children) arg << QDBusVariant(QVariant::fromValue(child));
  arg.endArray();
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuLayout& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  // The target may already hold children, and the loop below only appends.
  item.children.clear();
  arg.beginArray();
  while (!arg.atEnd()) {
    QDBusVariant child;
    arg >> child;
    // The cast runs this same operator on the nested structure, so deeper levels are read by
    // recursion.
    item.children.append(qdbus_cast<DBusMenuLayout>(child.variant()));
  }
  arg.endArray();
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemProperties& item) {
  arg.beginStructure();
  arg << item.id << item.properties;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemProperties& item) {
  arg.beginStructure();
  arg >> item.id >> item.properties;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuItemPropertyNames& item) {
  arg.beginStructure();
  arg << item.id << item.names;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuItemPropertyNames& item) {
  arg.beginStructure();
  arg >> item.id >> item.names;
  arg.endStructure();
  return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const DBusMenuEvent& event) {
  arg.beginStructure();
  arg << event.id << event.eventId << event.data << event.timestamp;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, DBusMenuEvent& event) {
  arg.beginStructure();
  arg >> event.id >> event.eventId >> event.data >> event.timestamp;
  arg.endStructure();
  return arg;
}

// The com.canonical.dbusmenu interface; every call is answered by the exporter.
class DBusMenuAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ version)
  Q_PROPERTY(QString TextDirection READ textDirection)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

 public:
  // Parented to the exporter, the adaptor is found by registerObject with ExportAdaptors and is
  // deleted along with it.
  explicit DBusMenuAdaptor(DBusMenuExporter* menu) : QDBusAbstractAdaptor(menu), menu_(menu) {}

  uint version() const { return 3; }
  QString textDirection() const { return QStringLiteral("ltr"); }
  QString status() const { return QStringLiteral("normal"); }
  QStringList iconThemePath() const { return {}; }

 public Q_SLOTS:
  // The reply carries two values: the returned revision first, then the layout from the reference
  // parameter. The property filter is ignored, so the host gets the full set.
  uint GetLayout(int parentId, int recursionDepth, const QStringList& /*propertyNames*/,
                 platform::qt::DBusMenuLayout& layout) {
    layout = menu_->layout(parentId, recursionDepth);
    return menu_->revision();
  }

  QList<platform::qt::DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& /*propertyNames*/) {
    // Ids that no longer exist are left out, so the result can be shorter than the request.
    QList<DBusMenuItemProperties> result;
    for (int id : ids)
      if (menu_->exists(id)) result.append({id, menu_->propertiesOf(id)});
    return result;
  }

  QDBusVariant GetProperty(int id, const QString& name) { return QDBusVariant(menu_->propertiesOf(id).value(name)); }

  void Event(int id, const QString& eventId, const QDBusVariant& /*data*/, uint /*timestamp*/) {
    menu_->event(id, eventId);
  }

  QList<int> EventGroup(const QList<platform::qt::DBusMenuEvent>& events) {
    // Known ids are handled even when others in the group are not; the reply lists the unknown
    // ones.
    QList<int> unknown;
    for (const DBusMenuEvent& event : events) {
      if (menu_->exists(event.id))
        menu_->event(event.id, event.eventId);
      else
        unknown.append(event.id);
    }
    return unknown;
  }

  // False tells the host that nothing needs fetching before the menu opens: changes are announced
  // by setItems when they happen.
  bool AboutToShow(int /*id*/) { return false; }

  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    for (int id : ids)
      if (!menu_->exists(id)) idErrors.append(id);
    return {};
  }

 Q_SIGNALS:
  void ItemsPropertiesUpdated(const QList<platform::qt::DBusMenuItemProperties>& updatedProps,
                              const QList<platform::qt::DBusMenuItemPropertyNames>& removedProps);
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  DBusMenuExporter* menu_;
};

namespace {

// A key sequence as dbusmenu's "shortcut" property: one list of key names per chord.
QList<QStringList> shortcutOf(const QKeySequence& sequence) {
  // Ctrl+Shift+M becomes one chord, ["Control", "Shift", "M"]; a sequence of two chords gives two
  // such lists. PortableText keeps key names independent of the user's language.
  QList<QStringList> chords;
  for (int i = 0; i < sequence.count(); ++i) {
    const QKeyCombination combination = sequence[i];
    QStringList keys;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    if (modifiers & Qt::ControlModifier) keys << QStringLiteral("Control");
    if (modifiers & Qt::AltModifier) keys << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier) keys << QStringLiteral("Shift");
    if (modifiers & Qt::MetaModifier) keys << QStringLiteral("Super");
    if (combination.key() != Qt::Key_unknown && combination.key() != 0)
      keys << QKeySequence(combination.key()).toString(QKeySequence::PortableText);
    if (!keys.isEmpty()) chords << keys;
  }
  return chords;
}

}  // namespace

QString dbusMenuLabel(const QString& title) {
  QString label;
  label.reserve(title.size());
  // "Save_as" becomes "Save__as", "&File" becomes "_File" and "R&&D" becomes "R&D". A lone
  // ampersand at the end has no letter to mark and is dropped.
  for (qsizetype i = 0; i < title.size(); ++i) {
    const QChar c = title.at(i);
    if (c == u'_') {
      label += QStringLiteral("__");
    } else if (c == u'&') {
      if (i + 1 < title.size() && title.at(i + 1) == u'&') {
        label += u'&';
        // Skips the second ampersand, so it is not taken for a mnemonic mark: "&&&File" gives
        // "&_File".
        ++i;
      } else if (i + 1 < title.size()) {
        label += u'_';
      }
    } else {
      label += c;
    }
  }
  return label;
}

DBusMenuExporter::DBusMenuExporter(QObject* parent) : QObject(parent), adaptor_(new DBusMenuAdaptor(this)) {
  // Qt D-Bus can marshal these types only once they are registered, so this comes before publish
  // can expose the slots. The last one, the shortcut list, travels inside a property's variant.
  qDBusRegisterMetaType<DBusMenuLayout>();
  qDBusRegisterMetaType<DBusMenuItemProperties>();
  qDBusRegisterMetaType<QList<DBusMenuItemProperties>>();
  qDBusRegisterMetaType<DBusMenuItemPropertyNames>();
  qDBusRegisterMetaType<QList<DBusMenuItemPropertyNames>>();
  qDBusRegisterMetaType<DBusMenuEvent>();
  qDBusRegisterMetaType<QList<DBusMenuEvent>>();
  qDBusRegisterMetaType<QList<QStringList>>();
}

DBusMenuExporter::~DBusMenuExporter() { unpublish(); }

bool DBusMenuExporter::publish(QDBusConnection bus, const QString& path) {
  // One path at a time: the old registration goes first, and if the new one fails the menu stays
  // unpublished with path_ empty.
  unpublish();
  if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors)) return false;
  bus_ = bus;
  path_ = path;
  return true;
}

void DBusMenuExporter::unpublish() {
  // path_ is filled only after a successful registration, so repeated calls do nothing.
  if (path_.isEmpty()) return;
  bus_.unregisterObject(path_);
  path_.clear();
}

void DBusMenuExporter::setItems(const std::vector<MenuItem>& items) {
  // Items and revision change before the signal, so a host that asks at once gets the new state.
  // Parent 0 marks the whole menu as changed. Ids are positions, so an id from before may now name
  // another entry.
  items_ = items;
  ++revision_;
  emit adaptor_->LayoutUpdated(revision_, 0);
}

QVariantMap DBusMenuExporter::propertiesOf(int id) const {
  if (id == 0) return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
  if (!exists(id)) return {};
  // Ids start at 1 and the vector at 0: id 3 is items_[2]. The exists check above keeps the index
  // in range.
  const MenuItem& item = items_[static_cast<size_t>(id - 1)];
  if (item.separator) return {{QStringLiteral("type"), QStringLiteral("separator")}};
  // An entry without an action is shown disabled, which suits plain text lines.
  QVariantMap properties{{QStringLiteral("label"), dbusMenuLabel(item.title)},
                         {QStringLiteral("enabled"), static_cast<bool>(item.action)}};
  const QList<QStringList> shortcut = shortcutOf(item.keyEquivalent);
  if (!shortcut.isEmpty()) properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcut));
  return properties;
}

// Depth 0 gives the item alone; any other depth, negative included, gives the root its full single
// level. An unknown parent comes back with empty properties.
DBusMenuLayout DBusMenuExporter::layout(int parentId, int depth) const {
  DBusMenuLayout layout{parentId, propertiesOf(parentId), {}};
  // The menu is flat: only the root has children.
  if (parentId == 0 && depth != 0)
    for (int id = 1; id <= static_cast<int>(items_.size()); ++id) layout.children.append({id, propertiesOf(id), {}});
  return layout;
}

// Other event kinds, the root and unknown ids are ignored. The queued call holds its own copy of
// the action, so replacing the items before it runs does not affect it; destroying the exporter
// first cancels it.
void DBusMenuExporter::event(int id, const QString& eventId) {
  if (eventId != QLatin1String("clicked") || id <= 0 || !exists(id)) return;
  // After the reply: an action may rebuild this menu or take the item away.
  if (auto action = items_[static_cast<size_t>(id - 1)].action)
    QMetaObject::invokeMethod(this, [action] { action(); }, Qt::QueuedConnection);
}

}  // namespace platform::qt

#include "dbus_menu.moc"
