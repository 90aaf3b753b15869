/*
 * Binds one global shortcut through a chain of asynchronous D-Bus calls, each started from the
 * reply to the one before: name the program, check that the interface exists, create a session,
 * bind the shortcut in it. A failed naming is only logged, while later failures end in fail.
 * Success and failure both empty done_ before calling it, so one bind reports at most once.
 * Presses come separately, as a signal matched against the stored session handle and shortcut id.
 */
#include "platform/qt/global_shortcuts_portal.h"

#include "common/portal_request.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDebug>

#include <optional>

namespace platform::qt {

using portal::callPortal;
using portal::kPortalPath;
using portal::kPortalService;
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRegistryInterface = QStringLiteral("org.freedesktop.host.portal.Registry");

// The portal's response codes (org.freedesktop.portal.Request).
constexpr uint kCancelledByUser = 1;

// One shortcut as BindShortcuts takes it: (s id, a{sv} properties).
struct PortalShortcut {
  QString id;
  QVariantMap properties;
};

// The order written here is the wire signature (sa{sv}), so it must stay the same as in operator>>
// below.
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

// The macro specializes a Qt template and has to stand at global scope, which is why the namespace
// is closed and opened again around it.
Q_DECLARE_METATYPE(platform::qt::PortalShortcut)

namespace platform::qt {

GlobalShortcutsPortal::GlobalShortcutsPortal() {
  // Both the element and the list need registering before a message carries them: BindShortcuts is
  // sent the list, and Qt D-Bus cannot marshal a type it does not know.
  qDBusRegisterMetaType<PortalShortcut>();
  qDBusRegisterMetaType<QList<PortalShortcut>>();
  // Connected before there is a session; onActivated drops what arrives while sessionHandle_ is
  // empty.
  QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kInterface, QStringLiteral("Activated"), this,
                                        SLOT(onActivated(QDBusMessage)));
}

void GlobalShortcutsPortal::bind(const GlobalShortcut& shortcut, std::function<void()> activated,
                                 std::function<void(bool, const QString&)> done) {
  // Kept in members because the replies that use them arrive on later turns of the event loop,
  // after bind has returned.
  shortcut_ = shortcut;
  activated_ = std::move(activated);
  done_ = std::move(done);
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Here done runs before bind returns, so a caller must be ready for it at once.
  if (!bus.isConnected()) return fail(QStringLiteral("no session bus"));
  registerThenBind();
}

void GlobalShortcutsPortal::registerThenBind() {
  // Before any other portal call of this connection: the portal fixes the
  // connection's application when it first needs it. A portal without the
  // Registry answers with an error, and the steps go on as before.
  if (shortcut_.desktopEntryId.isEmpty()) return bindInSession();
  QDBusMessage registration = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kRegistryInterface, QStringLiteral("Register"));
  registration << shortcut_.desktopEntryId << QVariantMap();
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(registration, 5000), this);
  // With `this` as context object, the lambda is not called once the portal object is destroyed.
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    // Deletion waits for the event loop, so w can still be read below.
    w->deleteLater();
    // What became of the shortcut is said once, when the binding ends.
    if (w->isError()) qDebug().noquote() << "The desktop's portal did not take the program's name:" << w->error().message();
    bindInSession();
  });
}

void GlobalShortcutsPortal::bindInSession() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The portal's version property tells whether the desktop has the interface at all.
  QDBusMessage probe = QDBusMessage::createMethodCall(kPortalService, kPortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
  // Only success or error matters here; the version number itself is not read.
  probe << kInterface << QStringLiteral("version");
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(probe, 5000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (w->isError()) return fail(QStringLiteral("the desktop offers no GlobalShortcuts portal (%1)").arg(w->error().message()));
    QVariantMap options{{QStringLiteral("session_handle_token"), QStringLiteral("korvel_meet")}};
    request(QStringLiteral("CreateSession"), {options}, [this](uint response, const QVariantMap& results) {
      if (response != 0) return fail(QStringLiteral("the portal refused a session (response %1)").arg(response));
      const QVariant handle = results.value(QStringLiteral("session_handle"));
      // The handle is accepted as an object path or as a plain string, and kept as a string for
      // comparing in onActivated.
      sessionHandle_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
      const PortalShortcut shortcut{shortcut_.id,
                                    {{QStringLiteral("description"), shortcut_.description},
                                     {QStringLiteral("preferred_trigger"), shortcut_.preferredTrigger}}};
      // The desktop may ask the person first (GNOME's dialog): the answer
      // comes when they have said.
      request(QStringLiteral("BindShortcuts"),
              {QVariant::fromValue(QDBusObjectPath(sessionHandle_)),
               QVariant::fromValue(QList<PortalShortcut>{shortcut}), QString(), QVariantMap()},
              [this](uint response, const QVariantMap& results) {
                // Response 1 gets its own wording; another nonzero code, such as 2, falls through
                // to the general message with its number.
                if (response == kCancelledByUser)
                  return fail(QStringLiteral("the person did not add it in the desktop's dialog (response 1)"));
                if (response != 0)
                  return fail(QStringLiteral("the portal did not bind the shortcut (response %1)").arg(response));
                const std::optional<QString> trigger = boundTrigger(results, shortcut_.id);
                if (!trigger)
                  return fail(QStringLiteral("the portal answered without binding it (the desktop could not tell "
                                             "which application asked)"));
                // done_ is emptied before the call, so a callback that calls bind again does not
                // have its new done_ wiped afterwards.
                if (auto done = std::exchange(done_, {})) done(true, *trigger);
              });
    });
  });
}

// Looks the id up in the answer's list. An entry with trigger "Ctrl+Alt+M" returns that text, an
// entry with an empty or absent trigger returns the "no trigger yet" text and still counts as
// bound, and a missing entry returns nullopt, which bindInSession reports as a failure.
std::optional<QString> boundTrigger(const QVariantMap& results, const QString& shortcutId) {
  // results["shortcuts"]: a(sa{sv}), each with its "trigger_description".
  const QVariant listed = results.value(QStringLiteral("shortcuts"));
  QList<PortalShortcut> shortcuts;
  // Qt D-Bus leaves a nested structure inside a variant map as an unread QDBusArgument, so it is
  // unpacked here; an already typed list is taken as it is. Without a "shortcuts" key neither
  // branch applies and the list stays empty.
  if (listed.canConvert<QDBusArgument>())
    listed.value<QDBusArgument>() >> shortcuts;
  else if (listed.canConvert<QList<PortalShortcut>>())
    shortcuts = listed.value<QList<PortalShortcut>>();
  for (const PortalShortcut& shortcut : shortcuts)
    if (shortcut.id == shortcutId) {
      const QString trigger = shortcut.properties.value(QStringLiteral("trigger_description")).toString();
      return trigger.isEmpty() ? QStringLiteral("no trigger yet (set one in the desktop's keyboard settings)") : trigger;
    }
  return std::nullopt;
}

void GlobalShortcutsPortal::request(const QString& method, QVariantList arguments,
                                    std::function<void(uint, const QVariantMap&)> answered) {
  // Errors that callPortal reports go straight to fail, so the `answered` callbacks only have to
  // judge the response code and results.
  callPortal(this, kInterface, method, std::move(arguments), std::move(answered),
             [this](const QString& error) { fail(error); });
}

void GlobalShortcutsPortal::onActivated(const QDBusMessage& signal) {
  // Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options).
  const QVariantList arguments = signal.arguments();
  // Guards the at(0) and at(1) below, which must not be used past the end of the list.
  if (arguments.size() < 2) return;
  const QVariant session = arguments.at(0);
  const QString sessionPath =
      session.canConvert<QDBusObjectPath>() ? session.value<QDBusObjectPath>().path() : session.toString();
  // Only our session's shortcut; Deactivated (the key's release) is not listened to.
  if (sessionHandle_.isEmpty() || sessionPath != sessionHandle_ || arguments.at(1).toString() != shortcut_.id) return;
  // Unlike done_, activated_ stays in place, since it runs again at each press.
  if (activated_) activated_();
}

// Does nothing once the result has been reported, because done_ is empty by then.
void GlobalShortcutsPortal::fail(const QString& why) {
  if (auto done = std::exchange(done_, {})) done(false, why);
}

}  // namespace platform::qt
