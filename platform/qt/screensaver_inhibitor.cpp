/*
 * Holds off the screen saver by asking the session's service for a cookie and giving it back
 * later. hold() sends one asynchronous request, and its answer stores the cookie unless release()
 * came first. Holds do not nest: one release() ends them all.
 */
#include "platform/qt/screensaver_inhibitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform::qt {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

}  // namespace

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
  if (cookie_) unInhibit(*cookie_);
}

void ScreenSaverInhibitor::hold(const QString& reason, std::function<void(bool, const QString&)> done) {
  // Set even while a request is under way: after hold, release, hold, the one pending answer is
  // kept.
  wanted_ = true;
  if (cookie_ || asking_) {
    if (done) done(true, {});
    return;
  }
  asking_ = true;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
  call << QStringLiteral("Korvel Meet") << reason;
  // Asynchronous: a screen saver service that is slow to answer never stops the program.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, done = std::move(done)](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    asking_ = false;
    const QDBusPendingReply<uint> reply = *w;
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

void ScreenSaverInhibitor::release() {
  wanted_ = false;
  // The exchange empties cookie_ first, so neither a second release() nor the destructor returns
  // the same cookie again.
  if (auto cookie = std::exchange(cookie_, std::nullopt)) unInhibit(*cookie);
}

void ScreenSaverInhibitor::unInhibit(uint cookie) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
  call << cookie;
  // NoBlock sends without waiting for an answer, so the destructor can use it without delay.
  QDBusConnection::sessionBus().call(call, QDBus::NoBlock);
}

}  // namespace platform::qt
