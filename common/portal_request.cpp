/*
 * Sends a desktop portal method call without blocking and routes its outcome to one of two
 * callbacks. callPortal works out the request path, has a PortalRequest listen there, and only
 * then sends the call. A Response runs `answered`; an error reply to the call itself drops the
 * listener and runs `failed`.
 */
#include "common/portal_request.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace portal {
namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

}  // namespace

QString callPortal(QObject* owner, const QString& interface, const QString& method, QVariantList arguments,
                   std::function<void(uint, const QVariantMap&)> answered, std::function<void(const QString&)> failed) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Unique among this connection's requests, whichever portal they go to.
  static int nextToken = 1;
  const QString token = QStringLiteral("korvel_meet_%1").arg(nextToken++);
  // The request object the portal will answer on: .../request/<sender>/<token>.
  QString sender = bus.baseService().mid(1);
  // An object path element cannot hold a dot: the bus name ":1.42" has lost its colon above and
  // becomes "1_42" here, so the first request's path ends in "/request/1_42/korvel_meet_1".
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString requestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  auto* pending = new PortalRequest(requestPath, std::move(answered), owner);
  // `arguments` must not be empty, and a `handle_token` the caller put in its options is replaced.
  QVariantMap options = arguments.takeLast().toMap();
  options.insert(QStringLiteral("handle_token"), token);
  arguments.append(options);
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
  call.setArguments(arguments);
  // The 30 seconds limit the method's own reply, not the Response, which may wait on the person
  // for longer.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 30000), owner);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                   [method, pending = QPointer<PortalRequest>(pending), failed = std::move(failed)](
                       QDBusPendingCallWatcher* w) {
                     w->deleteLater();
                     if (!w->isError()) return;
                     if (pending) pending->abandon();
                     if (failed) failed(method + QStringLiteral(" failed: ") + w->error().message());
                   });
  return requestPath;
}

void closePortalRequest(const QString& requestPath) {
  QDBusMessage close = QDBusMessage::createMethodCall(kPortalService, requestPath, kRequestInterface, QStringLiteral("Close"));
  QDBusConnection::sessionBus().call(close, QDBus::NoBlock);
}

PortalRequest::PortalRequest(const QString& path, std::function<void(uint, const QVariantMap&)> answered,
                             QObject* parent)
    : QObject(parent), path_(path), answered_(std::move(answered)) {
  // Subscribed before the call is made, so no answer can come first.
  QDBusConnection::sessionBus().connect(kPortalService, path_, kRequestInterface, QStringLiteral("Response"), this,
                                        SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::abandon() {
  QDBusConnection::sessionBus().disconnect(kPortalService, path_, kRequestInterface, QStringLiteral("Response"), this,
                                           SLOT(onResponse(uint, QVariantMap)));
  // Deferred, because onResponse calls this while the object's own slot is still running.
  deleteLater();
}

void PortalRequest::onResponse(uint response, const QVariantMap& results) {
  // Held in a local, the callback outlives this object even if it deletes the owner; no member is
  // touched after it runs.
  auto answered = std::move(answered_);
  abandon();
  if (answered) answered(response, results);
}

}  // namespace portal
