/*
 * Takes the ScreenCast portal through its steps over D-Bus without blocking: read what it offers,
 * CreateSession, SelectSources, Start, OpenPipeWireRemote. Each step is sent from the answer to
 * the one before, as the later ones need the session path or the choice already made. A failed
 * step goes through fail(), success through finish(), and done_ is handed out at most once.
 * closed_ is set by close() or by the desktop's Closed signal and never cleared, so replies that
 * arrive late are dropped and an object serves one share.
 */
#include "plugins/webview/qt/screen_cast_portal.h"

#include "common/portal_request.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace plugins::qt {
namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// Bits, since the portal offers source types as a mask; kWindow is also compared with a stream's
// source_type, which names one type.
constexpr uint kMonitor = 1;
constexpr uint kWindow = 2;
constexpr uint kCursorEmbedded = 2;

QDBusMessage portalCall(const QString& interface, const QString& method) {
  return QDBusMessage::createMethodCall(portal::kPortalService, portal::kPortalPath, interface, method);
}

// The streams of Start's answer: a(ua{sv}), one per source; the first is the one chosen.
bool firstStream(const QVariant& streams, ScreenCastPortal::Chosen& chosen) {
  if (!streams.canConvert<QDBusArgument>()) return false;
  const QDBusArgument argument = streams.value<QDBusArgument>();
  if (argument.currentType() != QDBusArgument::ArrayType) return false;
  bool found = false;
  argument.beginArray();
  // Every entry is read to its end, also after the first was kept, because atEnd() moves on only
  // as entries are read.
  while (!argument.atEnd()) {
    quint32 node = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> node >> properties;
    argument.endStructure();
    if (found) continue;
    found = true;
    chosen.node = node;
    chosen.window = properties.value(QStringLiteral("source_type")).toUInt() == kWindow;
    const QVariant size = properties.value(QStringLiteral("size"));
    if (size.canConvert<QDBusArgument>()) {
      const QDBusArgument pair = size.value<QDBusArgument>();
      int width = 0, height = 0;
      pair.beginStructure();
      pair >> width >> height;
      pair.endStructure();
      chosen.size = QSize(width, height);
    }
  }
  argument.endArray();
  return found;
}

}  // namespace

ScreenCastPortal::ScreenCastPortal(QObject* parent) : QObject(parent) {}

ScreenCastPortal::~ScreenCastPortal() { close(); }

void ScreenCastPortal::start(const QString& parentWindow, Done done) {
  done_ = std::move(done);
  parentWindow_ = parentWindow;
  // What this desktop's portal offers; an error here is a desktop without one.
  QDBusMessage properties = portalCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
  properties.setArguments({kInterface});
  // Waits at most 10000 ms. The watcher is a child of this object, so no reply is handled once the
  // object is gone.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(properties, 10000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (closed_) return;
    const QDBusPendingReply<QVariantMap> reply = *w;
    if (reply.isError() || reply.value().isEmpty())
      return fail(Failure::NoPortal, QStringLiteral("the portal"),
                  reply.isError() ? reply.error().message() : QStringLiteral("the portal has no ScreenCast interface"));
    const uint offered = reply.value().value(QStringLiteral("AvailableSourceTypes")).toUInt();
    // Other type bits are masked off, and a portal that offers neither is asked for a monitor: 7 &
    // 3 = 3 asks for both, 4 & 3 = 0 falls back to 1.
    sourceTypes_ = (offered & (kMonitor | kWindow)) ? (offered & (kMonitor | kWindow)) : kMonitor;
    cursorModes_ = reply.value().value(QStringLiteral("AvailableCursorModes")).toUInt();
    createSession();
  });
}

void ScreenCastPortal::ask(const QString& method, QVariantList arguments,
                           std::function<void(const QVariantMap&)> answered) {
  request_ = portal::callPortal(
      this, kInterface, method, std::move(arguments),
      [this, method, answered = std::move(answered)](uint response, const QVariantMap& results) {
        // Cleared first: the request is answered, and the close() inside fail() would otherwise
        // try to close it again.
        request_.clear();
        if (closed_) return;
        // The portal answers 0 for success and 1 when the person cancels; other numbers count as
        // failure.
        if (response == 1) return fail(Failure::Cancelled, method, QStringLiteral("the person cancelled"));
        if (response != 0) return fail(Failure::Failed, method, QStringLiteral("response %1").arg(response));
        answered(results);
      },
      [this, method](const QString& error) {
        request_.clear();
        if (!closed_) fail(Failure::Failed, method, error);
      });
}

void ScreenCastPortal::createSession() {
  // Gives each session of this process its own token; no lock, as calls come from the main thread.
  static int nextSession = 1;
  const QVariantMap options{
      {QStringLiteral("session_handle_token"), QStringLiteral("korvel_meet_screen_%1").arg(nextSession++)}};
  ask(QStringLiteral("CreateSession"), {options}, [this](const QVariantMap& results) {
    session_ = results.value(QStringLiteral("session_handle")).toString();
    if (session_.isEmpty())
      return fail(Failure::Failed, QStringLiteral("CreateSession"), QStringLiteral("the answer named no session"));
    // Listened to as soon as the path is known, so a session closed during the later questions is
    // noticed too.
    QDBusConnection::sessionBus().connect(portal::kPortalService, session_, kSessionInterface, QStringLiteral("Closed"),
                                          this, SLOT(onSessionClosed()));
    selectSources();
  });
}

void ScreenCastPortal::selectSources() {
  QVariantMap options{{QStringLiteral("types"), sourceTypes_}, {QStringLiteral("multiple"), false}};
  // Sent only if offered, as a portal may refuse a mode it does not list; otherwise its default
  // holds.
  if (cursorModes_ & kCursorEmbedded) options.insert(QStringLiteral("cursor_mode"), kCursorEmbedded);
  // The path goes as a QDBusObjectPath, because a plain QString would have the wrong D-Bus type
  // for this call.
  ask(QStringLiteral("SelectSources"), {QVariant::fromValue(QDBusObjectPath(session_)), options},
      [this](const QVariantMap&) { startSession(); });
}

void ScreenCastPortal::startSession() {
  emit chooserShown();
  ask(QStringLiteral("Start"), {QVariant::fromValue(QDBusObjectPath(session_)), parentWindow_, QVariantMap()},
      [this](const QVariantMap& results) {
        Chosen chosen;
        if (!firstStream(results.value(QStringLiteral("streams")), chosen))
          return fail(Failure::Failed, QStringLiteral("Start"), QStringLiteral("the answer named no stream"));
        // Where only monitors were on offer it is one, whatever the stream's
        // own word (a portal that numbers its types wrongly says "window").
        chosen.window = chosen.window && (sourceTypes_ & kWindow);
        openRemote(std::move(chosen));
      });
}

void ScreenCastPortal::openRemote(Chosen chosen) {
  // Called without ask(): this method returns the descriptor in its own reply and not through a
  // request object.
  QDBusMessage open = portalCall(kInterface, QStringLiteral("OpenPipeWireRemote"));
  open.setArguments({QVariant::fromValue(QDBusObjectPath(session_)), QVariantMap()});
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(open, 10000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, chosen](QDBusPendingCallWatcher* w) mutable {
    w->deleteLater();
    if (closed_) return;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
    if (reply.isError()) return fail(Failure::Failed, QStringLiteral("OpenPipeWireRemote"), reply.error().message());
    if (!reply.value().isValid())
      return fail(Failure::Failed, QStringLiteral("OpenPipeWireRemote"), QStringLiteral("no file descriptor came"));
    // The descriptor is closed with the last copy of this value, so a receiver that needs it
    // longer has to duplicate it.
    chosen.remote = reply.value();
    finish(chosen);
  });
}

void ScreenCastPortal::fail(Failure::Kind kind, const QString& step, const QString& reason) {
  // Reported before closing, because close() empties done_ and the caller would hear nothing.
  finish(Failure{kind, step, reason});
  close();
}

void ScreenCastPortal::finish(const std::variant<Chosen, Failure>& result) {
  if (auto done = std::exchange(done_, {})) done(result);
}

void ScreenCastPortal::close() {
  if (closed_) return;
  closed_ = true;
  done_ = {};
  if (!request_.isEmpty()) portal::closePortalRequest(std::exchange(request_, QString()));
  if (session_.isEmpty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Taken off before Close is sent, so our own ending is not heard as the desktop's.
  bus.disconnect(portal::kPortalService, session_, kSessionInterface, QStringLiteral("Closed"), this,
                 SLOT(onSessionClosed()));
  bus.call(QDBusMessage::createMethodCall(portal::kPortalService, session_, kSessionInterface, QStringLiteral("Close")),
           QDBus::NoBlock);
}

void ScreenCastPortal::onSessionClosed() {
  if (closed_) return;
  // Set before done runs, so a close() from inside it returns at once and sends no Close to a
  // session that is gone.
  closed_ = true;
  // A question still open gets no answer now: the session it belonged to went.
  if (auto done = std::exchange(done_, {}))
    done(Failure{Failure::Failed, QStringLiteral("the session"), QStringLiteral("the desktop closed it")});
  QDBusConnection::sessionBus().disconnect(portal::kPortalService, session_, kSessionInterface,
                                           QStringLiteral("Closed"), this, SLOT(onSessionClosed()));
  emit closedByDesktop();
}

}  // namespace plugins::qt
