/*
 * Puts a tray item on the session bus and keeps it registered with the desktop's tray watcher.
 * Setters store the icon, tooltip and menu in the item; the adaptor reads the icon and tooltip
 * from there when a host asks, and its signals tell hosts to ask again. The first setIcon claims
 * the bus name, exports the object and menu, then registers; later calls only announce the new
 * icon. A watcher that appears afterwards triggers registration again. Once remove has run, the
 * item stays off the bus for good.
 */
#include "platform/qt/status_notifier_item.h"

#include "platform/qt/dbus_menu.h"
#include "platform/qt/qt_status_item.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QImage>
#include <QLoggingCategory>
#include <QtEndian>

#include <set>

namespace platform::qt {

Q_LOGGING_CATEGORY(lcTray, "korvel.tray")

namespace {
constexpr char kWatcherService[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";
constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
}  // namespace

// QtDBus derives the wire type (iiay) from the order of these writes, so a field moved here
// changes the signature hosts see, and the reading operator below must keep the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const SniIconPixmap& pixmap) {
  arg.beginStructure();
  arg << pixmap.width << pixmap.height << pixmap.argb;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniIconPixmap& pixmap) {
  arg.beginStructure();
  arg >> pixmap.width >> pixmap.height >> pixmap.argb;
  arg.endStructure();
  return arg;
}

// The wire type is (sa(iiay)ss): icon name, pixmaps, title, text. The nested pixmap list goes
// through the operator above, so that type has to be registered too.
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& toolTip) {
  arg.beginStructure();
  arg << toolTip.iconName << toolTip.icon << toolTip.title << toolTip.text;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& toolTip) {
  arg.beginStructure();
  arg >> toolTip.iconName >> toolTip.icon >> toolTip.title >> toolTip.text;
  arg.endStructure();
  return arg;
}

// The org.kde.StatusNotifierItem interface; hosts read the properties again
// when a New… signal says one changed.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ category)
  Q_PROPERTY(QString Id READ id)
  Q_PROPERTY(QString Title READ title)
  Q_PROPERTY(QString Status READ status)
  Q_PROPERTY(int WindowId READ windowId)
  Q_PROPERTY(QString IconThemePath READ empty)
  Q_PROPERTY(QDBusObjectPath Menu READ menu)
  Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
  Q_PROPERTY(QString IconName READ iconName)
  Q_PROPERTY(QList<platform::qt::SniIconPixmap> IconPixmap READ iconPixmap)
  Q_PROPERTY(QString OverlayIconName READ empty)
  Q_PROPERTY(QList<platform::qt::SniIconPixmap> OverlayIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionIconName READ empty)
  Q_PROPERTY(QList<platform::qt::SniIconPixmap> AttentionIconPixmap READ noPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ empty)
  Q_PROPERTY(platform::qt::SniToolTip ToolTip READ toolTip)

 public:
  // QtDBus finds an adaptor as a child of the exported object, so `parent` must be the object
  // given to registerObject; as its child, the adaptor is also deleted with it.
  StatusNotifierItemAdaptor(QObject* parent, StatusNotifierItem* item) : QDBusAbstractAdaptor(parent), item_(item) {}

  QString category() const { return QStringLiteral("Communications"); }
  QString id() const { return item_->id(); }
  QString title() const { return item_->title(); }
  QString status() const { return QStringLiteral("Active"); }
  int windowId() const { return 0; }
  QString empty() const { return {}; }
  QDBusObjectPath menu() const { return QDBusObjectPath(QString::fromLatin1(kMenuPath)); }
  bool itemIsMenu() const { return true; }
  QString iconName() const { return item_->iconName(); }
  QList<SniIconPixmap> iconPixmap() const { return item_->iconPixmaps(); }
  QList<SniIconPixmap> noPixmaps() const { return {}; }
  // The title is the host's heading, plain text; the description is markup to
  // some hosts, so the words go into the title.
  SniToolTip toolTip() const { return {QString(), {}, item_->toolTip(), QString()}; }

 public Q_SLOTS:
  // The host's coordinates are ignored: popUpMenu places the menu at the cursor instead. All three
  // kinds of click do the same thing.
  void Activate(int /*x*/, int /*y*/) { item_->popUpMenu(); }
  void SecondaryActivate(int /*x*/, int /*y*/) { item_->popUpMenu(); }
  void ContextMenu(int /*x*/, int /*y*/) { item_->popUpMenu(); }
  void Scroll(int /*delta*/, const QString& /*orientation*/) {}

 Q_SIGNALS:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);
  void NewMenu();

 private:
  StatusNotifierItem* item_;
};

namespace {

// The icon at the sizes tray panels ask for, as the protocol carries pixels.
QList<SniIconPixmap> pixmapsOf(const QIcon& icon) {
  // The set drops duplicates and keeps the sides ascending. An icon that offers 24 and 128 gives
  // 16, 22, 24, 32, 48, 64 and 128.
  std::set<int> sides{16, 22, 24, 32, 48, 64};
  for (const QSize& size : icon.availableSizes())
    if (size.width() >= 16 && size.width() <= 256) sides.insert(size.width());
  QList<SniIconPixmap> pixmaps;
  for (int side : sides) {
    // The ratio of 1.0 keeps one image pixel per requested pixel on scaled screens, so the width
    // can be compared with `side`. The conversion also undoes premultiplied alpha.
    const QImage image = icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    // QIcon may return a smaller pixmap than asked for, as it does not enlarge bitmaps: a bitmap
    // icon with only 16 pixels gives 16 again for side 22, and is skipped here rather than sent
    // twice.
    if (image.isNull() || image.width() != side) continue;
    // Four bytes per pixel, so 22 by 22 takes 1936 bytes. They can start uninitialised because the
    // loop below writes every pixel.
    SniIconPixmap pixmap{image.width(), image.height(), QByteArray(image.width() * image.height() * 4, Qt::Uninitialized)};
    auto* out = reinterpret_cast<quint32*>(pixmap.argb.data());
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
      // A pixel is a native integer 0xAARRGGBB and must leave as the bytes A, R, G, B: 0x80FF0000
      // becomes 80 FF 00 00 on any machine. Reading by scan line leaves out any row padding.
      for (int x = 0; x < image.width(); ++x) *out++ = qToBigEndian(line[x]);
    }
    pixmaps.append(std::move(pixmap));
  }
  return pixmaps;
}

}  // namespace

bool StatusNotifierItem::hostAvailable(QDBusConnection bus) {
  if (!bus.isConnected() || !bus.interface()) return false;
  // The property is asked for only when the watcher's name has an owner, so a desktop without one
  // gets its answer without the longer call below.
  if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService))) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService),
                                                    QString::fromLatin1(kWatcherPath),
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
  // Blocks the caller for at most two seconds; a timeout or an error makes the reply invalid,
  // which counts as no host.
  const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
  return reply.isValid() && reply.value().variant().toBool();
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QString id, QString title, bool hostAtStart)
    : bus_(bus),
      id_(std::move(id)),
      title_(std::move(title)),
      hostAtStart_(hostAtStart),
      adaptor_(nullptr),
      menuExporter_(new DBusMenuExporter(this)),
      watcher_(QString::fromLatin1(kWatcherService), bus, QDBusServiceWatcher::WatchForRegistration) {
  // The types must be known to QtDBus before the object is exported, or the properties that use
  // them cannot be sent. The adaptor is therefore created in the body, after these calls, and not
  // in the initialiser list.
  qDBusRegisterMetaType<SniIconPixmap>();
  qDBusRegisterMetaType<QList<SniIconPixmap>>();
  qDBusRegisterMetaType<SniToolTip>();
  adaptor_ = new StatusNotifierItemAdaptor(this, this);
  // A unique name per process and item, as the protocol suggests.
  static int count = 0;
  // The second item of process 4321 is called org.kde.StatusNotifierItem-4321-2.
  serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++count);
  // A panel that starts or restarts brings a new watcher, which knows no items yet.
  connect(&watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    // Without an icon yet there is nothing on the bus to register; the first setIcon does it.
    // After remove the flag is false again, so a new watcher does not bring the item back.
    if (!registered_) return;
    qCInfo(lcTray) << "A tray host appeared: the tray item registers with it";
    registerWithWatcher();
  });
}

StatusNotifierItem::~StatusNotifierItem() { remove(); }

// Sends only the bus name; hosts then look for the item at the protocol's fixed path, which is why
// kItemPath must not change. The call is asynchronous, so a slow watcher does not hold up the
// caller.
void StatusNotifierItem::registerWithWatcher() {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService),
                                                     QString::fromLatin1(kWatcherPath),
                                                     QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                     QStringLiteral("RegisterStatusNotifierItem"));
  call << serviceName_;
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [](QDBusPendingCallWatcher* answer) {
    answer->deleteLater();
    // No watcher yet: the item registers when one appears.
    if (answer->isError() && answer->error().type() != QDBusError::ServiceUnknown)
      qCWarning(lcTray).noquote() << "Tray item not registered:" << answer->error().message();
  });
}

// The name and pixmaps are stored before anything is announced, since hosts read them back in
// response. If the bus refuses the name or the object, registered_ stays false and the next
// setIcon tries again.
void StatusNotifierItem::setIcon(const QIcon& icon) {
  iconName_ = icon.name();
  pixmaps_ = pixmapsOf(icon);
  if (removed_) return;
  if (!registered_) {
    // Shown once it has an icon: an empty item would flash in the tray first.
    if (!bus_.registerService(serviceName_) ||
        !bus_.registerObject(QString::fromLatin1(kItemPath), this, QDBusConnection::ExportAdaptors)) {
      qCWarning(lcTray).noquote() << "Tray item not put on the session bus:" << bus_.lastError().message();
      return;
    }
    // The menu is exported before the watcher hears of the item, so a host that follows the Menu
    // property at once finds something there.
    menuExporter_->publish(bus_, QString::fromLatin1(kMenuPath));
    registered_ = true;
    registerWithWatcher();
    return;
  }
  emit adaptor_->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& toolTip) {
  // An unchanged text sends no signal, which spares hosts a needless read. Before registration the
  // text is only kept, and hosts read it with the other properties.
  if (toolTip == toolTip_) return;
  toolTip_ = toolTip;
  if (registered_) emit adaptor_->NewToolTip();
}

// The items go to two places that must stay alike: menu_, which popUpMenu opens in this process,
// and the exporter, from which a host draws the menu itself.
void StatusNotifierItem::setMenu(const std::vector<MenuItem>& items) {
  fillMenu(menu_, items);
  menuExporter_->setItems(items);
}

void StatusNotifierItem::popUpMenu() {
  if (!menu_.isEmpty()) menu_.popup(QCursor::pos());
}

void StatusNotifierItem::remove() {
  // Set even when the item was never registered, so that a later setIcon cannot put it on the bus.
  // A second call, such as the destructor's after an explicit remove, ends at the next check.
  removed_ = true;
  if (!registered_) return;
  registered_ = false;
  menuExporter_->unpublish();
  bus_.unregisterObject(QString::fromLatin1(kItemPath));
  // The watcher drops an item whose name leaves the bus.
  bus_.unregisterService(serviceName_);
}

}  // namespace platform::qt

#include "status_notifier_item.moc"
