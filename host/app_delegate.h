#pragma once
// The host's application delegate: launch and termination, the host end of
// the host channel, deep-link intake, and the host's share of push.
// Main thread only. Handlers and queued tasks refer to the delegate weakly.

#include "engine/method_channel.h"
#include "platform/application.h"
#include "plugins/push/push_messaging.h"
#include "platform/status_item.h"
#include "platform/system_log.h"

#include <QByteArray>
#include <QCborMap>
#include <QColor>
#include <QIcon>
#include <QUrl>

#include <memory>
#include <optional>

namespace host {

class MainFlutterWindow;

class AppDelegate : public platform::ApplicationDelegate,
                    public platform::NotificationCenterDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
 public:
  // `push` is the push messaging client; null when there is none.
  AppDelegate(platform::Application& application, platform::SystemLog& log,
              std::shared_ptr<plugins::PushMessaging> push = {});
  ~AppDelegate() override;

  // The main window, as the interface description would connect it.
  void setMainFlutterWindow(MainFlutterWindow* window) { mainFlutterWindow_ = window; }
  MainFlutterWindow* mainFlutterWindow() const { return mainFlutterWindow_; }

  void applicationDidFinishLaunching() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
  bool applicationSupportsSecureRestorableState() const { return true; }
  void applicationWillTerminate() override;

  // Deep-link intake: URLs the program is asked to open, and universal links.
  void applicationOpenUrls(const QList<QUrl>& urls);
  bool applicationContinueWebBrowsingActivity(const std::optional<QUrl>& webPageUrl);
  void sendDeepLinkToFlutter(const QString& url);

  // A notification the user clicked; `userInfo` is its payload.
  void userNotificationCenterDidReceiveResponse(const QCborMap& userInfo);

  // Push registration with the system, and the notification centre's delegate.
  void applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken) override;
  void applicationDidFailToRegisterForRemoteNotifications(const QString& description,
                                                         const QString& fullText) override;
  void willPresentNotification(const platform::UserNotification& notification,
                               std::function<void(unsigned)> completion) override;
  void didReceiveNotificationResponse(const platform::UserNotification& notification,
                                      std::function<void()> completion) override;
  // The device token as text: two lower-case hex digits a byte.
  static QString deviceTokenText(const QByteArray& token);

  // Read-only views of the fields, for tests.
  bool isFlutterReady() const { return isFlutterReady_; }
  const std::optional<QString>& pendingDeepLinkUrl() const { return pendingDeepLinkUrl_; }
  const std::optional<QCborMap>& pendingNotification() const { return pendingNotification_; }
  const std::optional<QByteArray>& pendingAPNsToken() const { return pendingAPNsToken_; }
  bool hasHotkeyChannel() const { return hotkeyChannel_ != nullptr; }
  int registrationRuns() const { return registrationRuns_; }

  // The red of the muted microphone (the system red).
  static inline const QColor kSystemRed = QColor(0xFF, 0x3B, 0x30);
  static constexpr char kUnmutedDescription[] = "Микрофон включён";
  // The symbol drawn in one colour at the sizes trays use; null when the symbol does not exist.
  static QIcon tintedImage(const QString& symbolName, const QColor& color, double pointSize);
  void toggleMic();
  // `activationToken`: from a later start or a notification click; empty when there is none.
  void showWindow(const QString& activationToken = {});
  // Tests the flags of one modifier change; on exactly Control+Shift queues the send.
  void handleModifierFlags(const platform::FlagsChangedEvent& event);

 private:
  void setupStatusItem();
  void setupMethodChannel();
  void setupGlobalHotkey();
  void registerForPushNotifications();
  void updateMicIcon(bool muted);
  void handleHostCall(const engine::MethodCall& call, const engine::MethodChannel::Reply& reply);
  void handleFlutterReady();
  // Sends at once when ready and the channel exists; otherwise keeps it.
  bool canDeliver() const { return isFlutterReady_ && hotkeyChannel_; }

  platform::Application& application_;
  platform::SystemLog& log_;
  std::shared_ptr<plugins::PushMessaging> push_;
  MainFlutterWindow* mainFlutterWindow_ = nullptr;

  // Fields, in the order of the original class.
  std::unique_ptr<engine::MethodChannel> hotkeyChannel_;
  std::optional<int> globalMonitor_;
  std::optional<int> localMonitor_;
  platform::StatusItem* statusItem_ = nullptr;
  std::optional<QString> pendingDeepLinkUrl_;
  std::optional<QCborMap> pendingNotification_;
  bool isFlutterReady_ = false;
  std::optional<QByteArray> pendingAPNsToken_;

  int registrationRuns_ = 0;
};

}  // namespace host
