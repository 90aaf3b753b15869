/*
 * Binds one global shortcut through the desktop portal in a chain of asynchronous steps: bind()
 * reads the interface's version, then creates a session, then binds the shortcut in it, each step
 * started from the answer to the one before. request() makes the two portal calls and pairs each
 * with a PortalRequest that waits for the Response signal. The first outcome, good or bad, takes
 * done_ with it, so it is reported once. From then on onActivated() runs the stored callback for
 * signals that carry this session and shortcut id.
 */
#include "platform/qt/global_shortcuts_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace platform::qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// One shortcut as BindShortcuts takes it: (s id, a{sv} properties).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

// Written as (sa{sv}), so a list of these goes out as a(sa{sv}). The field order is the wire order
// and must stay the same here and in operator>>.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
  argument.beginStructure();
  argument << shortcut.id << shortcut.properties;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
  argument.beginStructure();
  argument >> shortcut.id >> shortcut.properties;
  argument.endStructure();
  return argument;
}

}  // namespace
}  // namespace platform::qt

Q_DECLARE_METATYPE(platform::qt::PortalShortcut)

namespace platform::qt {

GlobalShortcutsPortal::GlobalShortcutsPortal() {
  // Both types have to be registered before bind() wraps the list in a QVariant, or Qt D-Bus could
  // not marshal the BindShortcuts call.
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
  QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                                        SLOT(onActivated(QDBusMessage)));
}

void GlobalShortcutsPortal::bind(const GlobalShortcut& shortcut, std::function<void()> activated,
                                 std::function<void(bool, const QString&)> done) {
  shortcut_ = shortcut;
  activated_ = std::move(activated);
  done_ = std::move(done);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return fail(QStringLiteral("no session bus"));
  // The portal's version property tells whether the desktop has the interface at all.
  QDBusMessage probe = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
  probe << kInterface << QStringLiteral("version");
  // No answer within 5 seconds counts as an error too, and so as no portal. This object is the
  // watcher's parent and the connection's context, so the lambda cannot run once it is destroyed.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(probe, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (w->isError()) return fail(QStringLiteral("the desktop offers no GlobalShortcuts portal (%1)").arg(w->error().message()));
    QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("korvel_meet")}};
    request(QStringLiteral("CreateSession"), {options}, [this](uint response, const QVariantMap& results) {
      if (response != 0) return fail(QStringLiteral("the portal refused a session (response %1)").arg(response));
      const QVariant handle = results.value(QStringLiteral("session_handle"));
      // The handle is accepted as an object path or as a plain string. Either way its text is
      // kept, both for the BindShortcuts call and for the comparison in onActivated().
      sessionHandle_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
      const PortalShortcut shortcut{shortcut_.id,
                                    {{QStringLiteral("description"), shortcut_.description},
                                     {QStringLiteral("preferred_trigger"), shortcut_.preferredTrigger}}};
      request(QStringLiteral("BindShortcuts"),
              {QVariant::fromValue(QDBusObjectPath(sessionHandle_)),
               QVariant::fromValue(QList<PortalShortcut>{shortcut}), QString(), QVariantMap()},
              [this](uint response, const QVariantMap&) {
                if (response != 0)
                  return fail(QStringLiteral("the portal did not bind the shortcut (response %1)").arg(response));
                // The member is emptied before the callback runs, so a later fail() finds nothing
                // to report.
                if (auto done = std::exchange(done_, {})) done(true, QString());
              });
    });
  });
}

void GlobalShortcutsPortal::request(const QString& method, QVariantList arguments,
                                    std::function<void(uint, const QVariantMap&)> answered) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The counter gives each request its own object path, so the Response to one cannot reach the
  // callback of another.
  const QString token = QStringLiteral("korvel_meet_%1").arg(nextToken_++);
  // The request object the portal will answer on: .../request/<sender>/<token>.
  QString sender = bus.baseService().mid(1);
  // A unique bus name such as :1.42 becomes 1_42: the colon was dropped above and the dot is
  // replaced here. With the first token the path then ends in /request/1_42/korvel_meet_1.
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString requestPath = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  auto* pending = new PortalRequest(requestPath, std::move(answered), this);
  // The options map must be the last argument. It is taken off, given the token and put back in
  // the same place, so the order the portal expects is kept.
  QVariantMap options = arguments.takeLast().toMap();
  options.insert(QStringLiteral("handle_token"), token);
  arguments.append(options);
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  call.setArguments(arguments);
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 30000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, method, pending = QPointer<PortalRequest>(pending)](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            // A successful reply ends nothing here, as the outcome comes with the Response signal.
            // That signal may have come already and the request deleted itself, which is why the
            // pointer is checked below.
            if (!w->isError()) return;
            if (pending) pending->abandon();
            fail(method + QStringLiteral(" failed: ") + w->error().message());
          });
}

PortalRequest::PortalRequest(const QString& path, std::function<void(uint, const QVariantMap&)> answered,
                             QObject* parent)
    : QObject(parent), path_(path), answered_(std::move(answered)) {
  // Subscribed before the call is made, so no answer can come first.
  QDBusConnection::sessionBus().connect(kService, path_, kRequestInterface, QStringLiteral("Response"), this,
                                        SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::abandon() {
  // deleteLater() leaves the object alive until the event loop gets to it; disconnecting now keeps
  // a Response from being delivered in between.
  QDBusConnection::sessionBus().disconnect(kService, path_, kRequestInterface, QStringLiteral("Response"), this,
                                           SLOT(onResponse(uint, QVariantMap)));
  deleteLater();
}

void PortalRequest::onResponse(uint response, const QVariantMap& results) {
  auto answered = std::move(answered_);
  // Unsubscribes before the callback runs, since the callback may start the next request, as the
  // one for CreateSession does with BindShortcuts.
  abandon();
  if (answered) answered(response, results);
}

void GlobalShortcutsPortal::onActivated(const QDBusMessage& signal) {
  // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options).
  const QVariantList arguments = signal.arguments();
  // The session and the shortcut id are read below; the timestamp and the options are not used, so
  // two arguments are enough.
  if (arguments.size() < 2) return;
  const QVariant session = arguments.at(0);
  const QString sessionPath =
      session.canConvert<QDBusObjectPath>() ? session.value<QDBusObjectPath>().path() : session.toString();
  // Only our session's shortcut; Deactivated (the key's release) is not listened to.
  if (sessionHandle_.isEmpty() || sessionPath != sessionHandle_ || arguments.at(1).toString() != shortcut_.id) return;
  if (activated_) activated_();
}

// Does nothing once done_ has been taken, for instance after the shortcut was bound.
void GlobalShortcutsPortal::fail(const QString& why) {
  if (auto done = std::exchange(done_, {})) done(false, why);
}

}  // namespace platform::qt
