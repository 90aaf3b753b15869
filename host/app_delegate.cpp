#include "host/app_delegate.h"

#include "host/main_flutter_window.h"
#include "korvel/config.h"

namespace host {

AppDelegate::AppDelegate(platform::Application& application, platform::SystemLog& log)
    : application_(application), log_(log) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
  setupStatusItem();
  setupMethodChannel();
  setupGlobalHotkey();
  application_.setDarkAppearance();
  const auto windows = application_.windows();
  if (windows.empty()) return;
  platform::Window* first = windows.front();
  first->setDarkAppearance();
  first->setTitlebarAppearsTransparent(true);
  first->setClearBackground();
}

void AppDelegate::applicationWillTerminate() {
  // Monitors and the status item are removed here once they exist; anything
  // still waiting in a pending slot goes with the process.
}

void AppDelegate::setupStatusItem() {}

void AppDelegate::setupGlobalHotkey() {}

void AppDelegate::setupMethodChannel() {
  if (!mainFlutterWindow_) return;
  engine::EngineViewController* controller = mainFlutterWindow_->contentViewController();
  if (!controller) return;
  hotkeyChannel_ = std::make_unique<engine::MethodChannel>(controller->hostMessenger(),
                                                           QString::fromLatin1(korvel::config::kHostChannelName));
  hotkeyChannel_->setMethodCallHandler(
      [weak = weak_from_this()](const engine::MethodCall& call, const engine::MethodChannel::Reply& reply) {
        if (auto self = weak.lock()) {
          self->handleHostCall(call, reply);
          return;
        }
        // The delegate is gone: only what needs no delegate still happens.
        if (call.method == QLatin1String("updateMicStatus") || call.method == QLatin1String("flutterReady"))
          reply(engine::MethodResult::success());
        else
          reply(engine::MethodResult::notImplemented());
      });
}

void AppDelegate::handleHostCall(const engine::MethodCall& call, const engine::MethodChannel::Reply& reply) {
  if (call.method == QLatin1String("updateMicStatus")) {
    const QCborValue muted = call.argument.isMap() ? call.argument.toMap().value(QStringLiteral("muted")) : QCborValue();
    if (muted.isBool()) {
      application_.postToMainQueue([weak = weak_from_this(), value = muted.toBool()] {
        if (auto self = weak.lock()) self->updateMicIcon(value);
      });
    }
    reply(engine::MethodResult::success());
    return;
  }
  if (call.method == QLatin1String("flutterReady")) {
    handleFlutterReady();
    reply(engine::MethodResult::success());
    return;
  }
  reply(engine::MethodResult::notImplemented());
}

void AppDelegate::handleFlutterReady() {
  isFlutterReady_ = true;
  log_.write(QStringLiteral("[PUSH] flutterReady received — starting push registration"));
  registerForPushNotifications();
  // Each slot is emptied before its message goes out, so it never delivers twice.
  if (auto url = std::exchange(pendingDeepLinkUrl_, std::nullopt); url && hotkeyChannel_)
    hotkeyChannel_->invokeMethod(QStringLiteral("onDeepLink"), QCborMap{{QStringLiteral("url"), *url}});
  if (auto info = std::exchange(pendingNotification_, std::nullopt); info && hotkeyChannel_)
    hotkeyChannel_->invokeMethod(QStringLiteral("onNotification"), *info);
}

void AppDelegate::registerForPushNotifications() {
  ++registrationRuns_;
}

void AppDelegate::updateMicIcon(bool) {}

void AppDelegate::applicationOpenUrls(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    const QString text = url.toString(QUrl::FullyEncoded);
    log_.write(QStringLiteral("Deep link (custom scheme): ") + text);
    sendDeepLinkToFlutter(text);
  }
}

bool AppDelegate::applicationContinueWebBrowsingActivity(const std::optional<QUrl>& webPageUrl) {
  if (!webPageUrl) return false;
  const QString text = webPageUrl->toString(QUrl::FullyEncoded);
  log_.write(QStringLiteral("Deep link (Universal Link): ") + text);
  sendDeepLinkToFlutter(text);
  return true;
}

void AppDelegate::sendDeepLinkToFlutter(const QString& url) {
  if (canDeliver())
    hotkeyChannel_->invokeMethod(QStringLiteral("onDeepLink"), QCborMap{{QStringLiteral("url"), url}});
  else
    pendingDeepLinkUrl_ = url;
}

void AppDelegate::userNotificationCenterDidReceiveResponse(const QCborMap& userInfo) {
  if (canDeliver())
    hotkeyChannel_->invokeMethod(QStringLiteral("onNotification"), userInfo);
  else
    pendingNotification_ = userInfo;
}

}  // namespace host
