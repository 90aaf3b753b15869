/*
 * Plays the push service inside the process. Calls over the session bus enter through RefreshToken
 * and Deliver and go on to the delegate, the registered listeners and the notification centre; the
 * plug-in interface is answered from stored state. attach must run before bus calls can arrive or
 * notifications can reach the centre.
 */
#include "host/push_simulator.h"

#include <QApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace host {
namespace {

// Malformed text, or JSON that is not an object, such as an array, gives an empty map.
QCborMap dataOf(const QString& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
  return doc.isObject() ? QCborMap::fromJsonObject(doc.object()) : QCborMap{};
}

}  // namespace

PushSimulator::PushSimulator() {
  // The notification that "launched" the program, given to the test program by its harness.
  const QString launch = qEnvironmentVariable("KORVEL_PUSH_SIMULATOR_LAUNCH_DATA");
  // The launch message carries data but no title or body.
  if (!launch.isEmpty()) launchMessage_ = plugins::RemoteMessage{QStringLiteral("sim-launch"), std::nullopt, dataOf(launch)};
}

void PushSimulator::attach(platform::NotificationCenter* center) {
  center_ = center;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The export covers scriptable slots alone, so the other methods of the class cannot be called
  // over the bus.
  bus.registerObject(QStringLiteral("/PushSimulator"), this, QDBusConnection::ExportScriptableSlots);
  bus.registerService(QStringLiteral("ru.korvel.meet.PushSimulator"));
}

QCoro::Task<void> PushSimulator::initializeApp() {
  // From here on isConfigured is true, and PushRegistration hands over a device token at once
  // instead of keeping it.
  configured_ = true;
  co_return;
}

QCoro::Task<plugins::AuthorizationStatus> PushSimulator::requestPermission() {
  co_return plugins::AuthorizationStatus::Authorized;
}

QCoro::Task<void> PushSimulator::setForegroundNotificationPresentationOptions(bool, bool, bool) { co_return; }

QCoro::Task<std::optional<QByteArray>> PushSimulator::getAPNSToken() { co_return apnsToken_; }

QCoro::Task<std::optional<QString>> PushSimulator::getToken() {
  // The registration token exists from construction but is withheld until setAPNSToken has run; an
  // earlier caller gets this exception when it awaits the task.
  if (!apnsToken_) throw std::runtime_error("no device token has been set");
  co_return registrationToken_;
}

void PushSimulator::onTokenRefresh(std::function<void(const QString&)> l) { refreshListeners_.push_back(std::move(l)); }
void PushSimulator::onMessage(MessageHandler l) { messageListeners_.push_back(std::move(l)); }
void PushSimulator::onMessageOpenedApp(MessageHandler) {
  // Taps reach the program through the notification centre's delegate.
}

QCoro::Task<std::optional<plugins::RemoteMessage>> PushSimulator::getInitialMessage() {
  // The exchange hands the launch message out once; later calls get nothing.
  co_return std::exchange(launchMessage_, std::nullopt);
}

void PushSimulator::setDelegate(std::function<void(const std::optional<QString>&)> delegate) {
  delegate_ = std::move(delegate);
}

void PushSimulator::setAPNSToken(const QByteArray& token) {
  apnsToken_ = token;
  // The delegate hears the current registration token on every hand-over, even when it has not
  // changed.
  if (delegate_) delegate_(registrationToken_);
}

void PushSimulator::RefreshToken(const QString& token) {
  // Stored before anyone is told, so a listener that calls getToken sees the new value.
  registrationToken_ = token;
  if (delegate_) delegate_(token);
  for (auto& listener : refreshListeners_) listener(token);
}

void PushSimulator::Deliver(const QString& title, const QString& body, const QString& dataJson) {
  const QCborMap data = dataOf(dataJson);
  // Message listeners hear of it only while one of the program's windows is active. The
  // notification centre gets it in either case, once attached.
  if (QApplication::activeWindow())
    for (auto& listener : messageListeners_)
      listener(plugins::RemoteMessage{QStringLiteral("sim-message"), plugins::PushNotificationPart{title, body}, data});
  if (center_) center_->deliver(platform::UserNotification{title, body, data, {}});
}

}  // namespace host
