/*
 * Carries the device token from the system to the push client and notification clicks to the host.
 * start sets the client's delegate, asks for authorisation and, if granted, registers for remote
 * notifications; the outcome comes back through didRegister or didFailToRegister. A token that
 * arrives before the client is configured waits in pendingAPNsToken_ for the next start.
 */
#include "host/push_registration.h"

#include "common/log_text.h"
#include "host/texts.h"

namespace host {
namespace {

QString describe(const platform::UserNotification& n) {
  // The three-argument arg fills all places in one pass, so a "%2" inside a title stays plain
  // text.
  return QStringLiteral("<UserNotification title: \"%1\", body: \"%2\", userInfo: %3>")
      .arg(n.title, n.body, common::mapText(n.userInfo));
}

}  // namespace

PushRegistration::PushRegistration(platform::Application& application, platform::SystemLog& log,
                                   std::shared_ptr<plugins::PushMessaging> push,
                                   std::function<void(const QCborMap&, const QString&)> clicked)
    : application_(application), log_(log), push_(std::move(push)), clicked_(std::move(clicked)) {}

void PushRegistration::start() {
  ++registrationRuns_;
  if (push_) {
    // The client can outlive this object, so its delegate holds a weak pointer.
    push_->setDelegate([weak = weak_from_this()](const std::optional<QString>& token) {
      if (auto self = weak.lock()) self->log_.write(texts::kNativeToken + token.value_or(QStringLiteral("nil")));
    });
    // The delegate is set first: a client may report its registration token from within
    // setAPNSToken, as the simulator does. The exchange empties the pending token, so a further
    // start does not hand it over again.
    if (auto token = std::exchange(pendingAPNsToken_, std::nullopt)) push_->setAPNSToken(*token);
  }
  // The answer may come on any thread: it only logs or queues.
  application_.notificationCenter().requestAuthorization(
      [weak = weak_from_this(), &log = log_, &application = application_](bool granted, const QString&) {
        if (!granted) {
          log.write(texts::kAuthorizationDenied);
          return;
        }
        // Registration belongs to the main thread. The weak pointer is checked there, when the
        // task runs, because this object may have gone since the answer came.
        application.postToMainQueue([weak, &application] {
          if (weak.lock()) application.registerForRemoteNotifications();
        });
      });
}

QString PushRegistration::deviceTokenText(const QByteArray& token) { return QString::fromLatin1(token.toHex()); }

void PushRegistration::didRegister(const QByteArray& deviceToken) {
  log_.write(texts::kDeviceToken + deviceTokenText(deviceToken));
  // An unconfigured client does not get the token yet. A second token arriving in that state
  // replaces the first.
  if (push_ && push_->isConfigured())
    push_->setAPNSToken(deviceToken);
  else
    pendingAPNsToken_ = deviceToken;
}

void PushRegistration::didFailToRegister(const QString& description, const QString& fullText) {
  // This desktop has no push service: every start ends here, so it is no error.
  log_.write(texts::kRegistrationFailed + description, common::LogLevel::Info);
  log_.write(texts::kFullError + fullText, common::LogLevel::Info);
}

void PushRegistration::willPresentNotification(const platform::UserNotification& notification,
                                               std::function<void(bool)> completion) {
  log_.write(texts::kPresenting + describe(notification));
  // True asks for the notification to be shown although the program is in front.
  completion(true);
}

void PushRegistration::didReceiveNotificationResponse(const platform::UserNotification& notification,
                                                      std::function<void()> completion) {
  log_.writeStandardOutput(texts::kNotificationClicked + common::mapText(notification.userInfo));
  // clicked_ is called without a check, so the constructor must be given a callable. Completion
  // follows once it has returned.
  clicked_(notification.userInfo, notification.activationToken);
  completion();
}

}  // namespace host
