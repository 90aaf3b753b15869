#include "host/app_delegate.h"

#include "host/main_flutter_window.h"
#include "host/texts.h"
#include "korvel/config.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSvgRenderer>

namespace host {

AppDelegate::AppDelegate(platform::Application& application, platform::SystemLog& log,
                         std::shared_ptr<plugins::PushMessaging> push)
    : application_(application), log_(log), push_(std::move(push)) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
  setupStatusItem();
  setupMethodChannel();
  setupGlobalHotkey();
  application_.notificationCenter().setDelegate(this);
  application_.setDarkAppearance();
  const auto windows = application_.windows();
  if (windows.empty()) return;
  platform::Window* first = windows.front();
  first->setDarkAppearance();
  first->setTitlebarAppearsTransparent(true);
  first->setClearBackground();
}

void AppDelegate::applicationWillTerminate() {
  // Anything still waiting in a pending slot goes with the process.
  if (globalMonitor_) application_.removeMonitor(*globalMonitor_);
  if (localMonitor_) application_.removeMonitor(*localMonitor_);
  if (statusItem_) statusItem_->remove();
}

void AppDelegate::setupStatusItem() {
  statusItem_ = application_.createStatusItem();
  if (!statusItem_) {
    log_.write(texts::kNoTray, platform::LogSeverity::Warning);
    return;
  }
  // Muted until the page reports otherwise.
  statusItem_->setIcon(tintedImage(QStringLiteral("mic.slash.fill"), kSystemRed, 14));
  const std::weak_ptr<AppDelegate> weak = weak_from_this();
  auto forDelegate = [weak](void (AppDelegate::*member)()) {
    return [weak, member] {
      if (auto self = weak.lock()) (self.get()->*member)();
    };
  };
  statusItem_->setMenu({
      {texts::kMenuToggleMic, forDelegate(&AppDelegate::toggleMic), {}, false},
      platform::MenuItem::separatorItem(),
      {texts::kMenuShowWindow,
       [weak] {
         if (auto self = weak.lock()) self->showWindow();
       },
       {}, false},
      platform::MenuItem::separatorItem(),
      {texts::kMenuQuit, [&application = application_] { application.terminate(); },
       QKeySequence(Qt::CTRL | Qt::Key_Q), false},
  });
}

QIcon AppDelegate::tintedImage(const QString& symbolName, const QColor& color, double pointSize) {
  const QString path = QStringLiteral(":/symbols/") + symbolName + QStringLiteral(".svg");
  if (!QFile::exists(path)) return {};
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QIcon icon;
  // The nominal size and the sizes tray hosts ask for, each drawn crisp.
  for (int size : {int(pointSize), 16, 22, 24, 32, 48}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Source-atop paints the colour only where the symbol has ink.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(image.rect(), color);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

void AppDelegate::setupGlobalHotkey() {
  const std::weak_ptr<AppDelegate> weak = weak_from_this();
  auto handler = [weak](const platform::FlagsChangedEvent& event) {
    if (auto self = weak.lock()) self->handleModifierFlags(event);
  };
  globalMonitor_ = application_.addGlobalMonitorForFlagsChanged(handler);
  localMonitor_ = application_.addLocalMonitorForFlagsChanged(handler);
  if (globalMonitor_ && application_.controlShiftSwitchesLayout())
    log_.write(QStringLiteral("Warning: the keyboard settings switch layouts on Control+Shift, which also toggles "
                              "the microphone; bind 'korvel-meet --toggle-mic' to another key if that is in the way"),
               platform::LogSeverity::Warning);
  if (globalMonitor_) return;
  // No global view of the keyboard (Wayland): the desktop's shortcut portal
  // binds a key combination instead (portals bind no modifier-only chords).
  application_.bindGlobalShortcut(
      {QStringLiteral("toggle-microphone"), texts::kShortcutDescription, QStringLiteral("CTRL+SHIFT+M")},
      [weak] {
        if (auto self = weak.lock()) self->toggleMic();
      },
      [weak](bool bound, const QString& why) {
        auto self = weak.lock();
        if (!self || bound) return;
        self->log_.write(texts::kShortcutNotBound + why, platform::LogSeverity::Warning);
        self->log_.write(texts::kNoGlobalToggle, platform::LogSeverity::Warning);
      });
}

void AppDelegate::handleModifierFlags(const platform::FlagsChangedEvent& event) {
  using namespace platform::modifier_flags;
  if ((event.modifierFlags & kDeviceIndependentMask) != (kControl | kShift)) return;
  application_.postToMainQueue([weak = weak_from_this(), arrived = event.timestamp] {
    auto self = weak.lock();
    if (!self || !self->hotkeyChannel_) return;
    self->hotkeyChannel_->invokeMethod(texts::kOnHotkey,
                                       QCborMap{{QStringLiteral("key"), texts::kChord}});
    self->log_.write(texts::kChordSent.arg(arrived), platform::LogSeverity::Debug);
  });
}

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
  log_.write(texts::kFlutterReady);
  registerForPushNotifications();
  // Each slot is emptied before its message goes out, so it never delivers twice.
  if (auto url = std::exchange(pendingDeepLinkUrl_, std::nullopt); url && hotkeyChannel_)
    hotkeyChannel_->invokeMethod(texts::kOnDeepLink, QCborMap{{QStringLiteral("url"), *url}});
  if (auto info = std::exchange(pendingNotification_, std::nullopt); info && hotkeyChannel_)
    hotkeyChannel_->invokeMethod(texts::kOnNotification, *info);
}

void AppDelegate::registerForPushNotifications() {
  ++registrationRuns_;
  if (push_) {
    push_->setDelegate([weak = weak_from_this()](const std::optional<QString>& token) {
      if (auto self = weak.lock())
        self->log_.write(texts::kNativeToken + token.value_or(QStringLiteral("nil")));
    });
    if (auto token = std::exchange(pendingAPNsToken_, std::nullopt)) push_->setAPNSToken(*token);
  }
  using namespace platform::notification_options;
  // The completion may come on any thread: it only logs or queues.
  application_.notificationCenter().requestAuthorization(
      kAlert | kSound | kBadge, [weak = weak_from_this(), &log = log_, &application = application_](bool granted,
                                                                                                 const QString&) {
        if (!granted) {
          log.write(texts::kAuthorizationDenied);
          return;
        }
        application.postToMainQueue([weak, &application] {
          if (weak.lock()) application.registerForRemoteNotifications();
        });
      });
}

QString AppDelegate::deviceTokenText(const QByteArray& token) { return QString::fromLatin1(token.toHex()); }

void AppDelegate::applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken) {
  log_.write(texts::kDeviceToken + deviceTokenText(deviceToken));
  if (push_ && push_->isConfigured())
    push_->setAPNSToken(deviceToken);
  else
    pendingAPNsToken_ = deviceToken;
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotifications(const QString& description,
                                                                    const QString& fullText) {
  // This desktop has no push service: every start ends here, so it is no error.
  log_.write(texts::kRegistrationFailed + description, platform::LogSeverity::Info);
  log_.write(texts::kFullError + fullText, platform::LogSeverity::Info);
}

namespace {

QString describe(const QCborMap& map) {
  return QString::fromUtf8(QJsonDocument(map.toJsonObject()).toJson(QJsonDocument::Compact));
}

QString describe(const platform::UserNotification& n) {
  return QStringLiteral("<UserNotification title: \"%1\", body: \"%2\", userInfo: %3>")
      .arg(n.title, n.body, describe(n.userInfo));
}

}  // namespace

void AppDelegate::willPresentNotification(const platform::UserNotification& notification,
                                          std::function<void(unsigned)> completion) {
  using namespace platform::notification_options;
  log_.write(texts::kPresenting + describe(notification));
  completion(kBadge | kSound | kBanner);
}

void AppDelegate::didReceiveNotificationResponse(const platform::UserNotification& notification,
                                                 std::function<void()> completion) {
  log_.writeStandardOutput(texts::kNotificationClicked + describe(notification.userInfo));
  // A click brings the window forward, whatever the page then opens.
  showWindow(notification.activationToken);
  userNotificationCenterDidReceiveResponse(notification.userInfo);
  completion();
}

void AppDelegate::updateMicIcon(bool muted) {
  if (!statusItem_) return;
  if (muted) {
    statusItem_->setIcon(tintedImage(QStringLiteral("mic.slash.fill"), kSystemRed, 14));
    statusItem_->setToolTip({});
    return;
  }
  // Linux has no template images: a symbolic icon from the theme is what tray
  // hosts recolour to their panel; the project's own artwork is the fallback.
  const QIcon fallback(QStringLiteral(":/symbols/mic.fill.svg"));
  statusItem_->setIcon(QIcon::fromTheme(QStringLiteral("korvel-meet-mic-symbolic"), fallback));
  statusItem_->setToolTip(QString::fromUtf8(kUnmutedDescription));
}

void AppDelegate::toggleMic() {
  if (!hotkeyChannel_) return;
  hotkeyChannel_->invokeMethod(texts::kOnHotkey, QCborMap{{QStringLiteral("key"), texts::kChord}});
}

void AppDelegate::showWindow(const QString& activationToken) {
  application_.activateIgnoringOtherApps();
  if (mainFlutterWindow_) mainFlutterWindow_->window().makeKeyAndOrderFront(activationToken);
}

void AppDelegate::applicationOpenUrls(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    const QString text = url.toString(QUrl::FullyEncoded);
    log_.write(texts::kCustomSchemeLink + text);
    sendDeepLinkToFlutter(text);
  }
}

bool AppDelegate::applicationContinueWebBrowsingActivity(const std::optional<QUrl>& webPageUrl) {
  if (!webPageUrl) return false;
  const QString text = webPageUrl->toString(QUrl::FullyEncoded);
  log_.write(texts::kUniversalLink + text);
  sendDeepLinkToFlutter(text);
  return true;
}

void AppDelegate::sendDeepLinkToFlutter(const QString& url) {
  if (canDeliver())
    hotkeyChannel_->invokeMethod(texts::kOnDeepLink, QCborMap{{QStringLiteral("url"), url}});
  else
    pendingDeepLinkUrl_ = url;
}

void AppDelegate::userNotificationCenterDidReceiveResponse(const QCborMap& userInfo) {
  if (canDeliver())
    hotkeyChannel_->invokeMethod(texts::kOnNotification, userInfo);
  else
    pendingNotification_ = userInfo;
}

}  // namespace host
