#include "platform/qt/screensaver_inhibitor.h"

#include "common/portal_request.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform::qt {

using portal::callPortal;
using portal::closePortalRequest;
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
// The Inhibit portal's flag for "the session may not go idle".
constexpr uint kInhibitIdle = 8;

}  // namespace

ScreenSaverInhibitor::~ScreenSaverInhibitor() { release(); }

void ScreenSaverInhibitor::hold(const QString& reason, std::function<void(bool, const QString&)> done) {
  wanted_ = true;
  if (cookie_ || !portalHold_.isEmpty() || asking_) {
    if (done) done(true, {});
    return;
  }
  asking_ = true;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
  call << QStringLiteral("Korvel Meet") << reason;
  // Asynchronous: a screen saver service that is slow to answer never stops the program.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, reason, done = std::move(done)](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    // No screen saver service on this bus (a GNOME session without its
    // settings daemon, other Wayland desktops): the portal, where there is one.
    if (reply.isError() && reply.error().type() == QDBusError::ServiceUnknown && wanted_)
      return holdThroughPortal(reason, std::move(done));
    asking_ = false;
    if (reply.isError()) {
      wanted_ = false;
      if (done) done(false, reply.error().message());
      return;
    }
    // Released while the service was answering: given back at once.
    if (!wanted_) {
      unInhibit(reply.value());
      return;
    }
    cookie_ = reply.value();
    if (done) done(true, {});
  });
}

void ScreenSaverInhibitor::holdThroughPortal(const QString& reason, std::function<void(bool, const QString&)> done) {
  auto answer = std::make_shared<std::function<void(bool, const QString&)>>(std::move(done));
  auto finish = [this, answer](bool held, const QString& why) {
    asking_ = false;
    if (!held) wanted_ = false;
    if (*answer) (*answer)(held, why);
  };
  const QString request = callPortal(
      this, QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"),
      {QString(), kInhibitIdle, QVariantMap{{QStringLiteral("reason"), reason}}},
      [this, finish](uint response, const QVariantMap&) {
        if (response != 0) {
          portalHold_.clear();
          return finish(false, QStringLiteral("the desktop's Inhibit portal refused (response %1)").arg(response));
        }
        // Released while the portal was answering: given back at once.
        if (!wanted_) {
          asking_ = false;
          closePortalRequest(std::exchange(portalHold_, QString()));
          return;
        }
        finish(true, {});
      },
      [this, finish](const QString& error) {
        portalHold_.clear();
        finish(false, QStringLiteral("no screen saver service, and the Inhibit portal: ") + error);
      });
  portalHold_ = request;
}

void ScreenSaverInhibitor::release() {
  wanted_ = false;
  if (auto cookie = std::exchange(cookie_, std::nullopt)) unInhibit(*cookie);
  // A portal hold still being asked is given back when its answer comes.
  if (!portalHold_.isEmpty() && !asking_) closePortalRequest(std::exchange(portalHold_, QString()));
}

void ScreenSaverInhibitor::unInhibit(uint cookie) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
  call << cookie;
  // NoBlock sends without waiting for an answer, so the destructor can use it without delay.
  QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

}  // namespace platform::qt
