#pragma once
// The host's application delegate: the launch and termination steps, and the
// hub that wires the host's parts together (the host channel's end, the
// chord, the tray's microphone, push registration) and takes the links the
// program is asked to open. Main thread only.

#include "host/awake_in_call.h"
#include "host/chord_watch.h"
#include "host/host_channel_end.h"
#include "host/lock_mute.h"
#include "host/push_registration.h"
#include "host/screen_share_mark.h"
#include "host/tray_microphone.h"
#include "host/unread_count.h"
#include "platform/application.h"
#include "platform/system_log.h"
#include "plugins/push/push_messaging.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace host {

class MainWindow;

class AppDelegate : public platform::ApplicationDelegate {
 public:
  // `push` is the push messaging client; null when there is none.
  AppDelegate(platform::Application& application, platform::SystemLog& log,
              std::shared_ptr<plugins::PushMessaging> push = {});
  ~AppDelegate() override;

  void setMainWindow(MainWindow* window) { mainWindow_ = window; }

  void applicationDidFinishLaunching() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
  void applicationWillTerminate() override;
  void applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken) override;
  void applicationDidFailToRegisterForRemoteNotifications(const QString& description,
                                                         const QString& fullText) override;

  // Links the program is asked to open: its own scheme, and the https links
  // of the service's hosts (universal links; false for none).
  void applicationOpenUrls(const QList<QUrl>& urls);
  bool applicationContinueWebBrowsingActivity(const std::optional<QUrl>& webPageUrl);

  void toggleMic();
  // The page started or stopped playing sound.
  void pageAudible(bool audible) { awake_->setPageAudible(audible); }
  // One of the page's notifications reached the desktop.
  void pageNotificationShown();
  // One of the page's loads ended, shown or failed.
  void pageLoadEnded(bool failed);
  // Start-up work that the first page does not need (the window's icon) runs
  // once the page's first load has ended and its first frame is drawn, or
  // kPutOffAtMost after launch without such an end: on the thread the web
  // engine's browser runs on it would slow that very load.
  void whenFirstLoadEnded(std::function<void()> step);
  static constexpr std::chrono::milliseconds kAfterFirstLoad{250};
  static constexpr std::chrono::seconds kPutOffAtMost{10};

  // `activationToken`: from a later start or a notification click; empty when there is none.
  void showWindow(const QString& activationToken = {});

  HostChannelEnd& channel() { return *channel_; }
  ChordWatch& chord() { return *chord_; }
  PushRegistration& pushRegistration() { return *push_; }
  AwakeInCall& awake() { return *awake_; }
  UnreadCount& unread() { return unread_; }
  ScreenShareMark& screenShare() { return *screenShare_; }
  // Where the lock mute reads whether it is wanted (tests choose another file).
  void setPreferencesFile(QString path) { preferencesFile_ = std::move(path); }

 private:
  void watchSession();
  void firstLoadEnded();
  void runPutOffSteps();
  void watchNetwork();

  platform::Application& application_;
  platform::SystemLog& log_;
  MainWindow* mainWindow_ = nullptr;
  // Shared so that what the desktop calls back later holds them weakly.
  std::shared_ptr<HostChannelEnd> channel_;
  std::shared_ptr<ChordWatch> chord_;
  std::shared_ptr<PushRegistration> push_;
  std::shared_ptr<AwakeInCall> awake_;
  std::shared_ptr<LockMute> lockMute_;
  std::shared_ptr<ScreenShareMark> screenShare_;
  QString preferencesFile_;  // empty: the user's
  TrayMicrophone tray_;
  UnreadCount unread_;
  std::vector<std::function<void()>> putOff_;
  bool firstLoadEnded_ = false;
  bool networkWatched_ = false;
  // Gone with the delegate: tasks queued for it check it first.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace host
