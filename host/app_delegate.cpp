/*
 * Connects the host's parts and routes events between them, much of it to the page through the
 * host channel. The constructor builds the parts with callbacks into one another;
 * applicationDidFinishLaunching then shows the tray, opens the channel and starts the watches, so
 * the main window must be set before it. Tasks and timers queued here check a weak alive_ before
 * touching the delegate. Work put off during start-up waits in one list until the first load ends
 * or a time limit passes.
 */
#include "host/app_delegate.h"

#include "host/main_window.h"
#include "host/texts.h"
#include "plugins/preferences/settings_preferences.h"

#include <QTimer>

namespace host {

AppDelegate::AppDelegate(platform::Application& application, platform::SystemLog& log,
                         std::shared_ptr<plugins::PushMessaging> push)
    : application_(application), log_(log), tray_(application, log), unread_(application, tray_) {
  awake_ = std::make_shared<AwakeInCall>(application, log);
  // The hooks reach channel_ through this when they run, so this part can be built before the
  // channel exists, but no hook may run until the constructor has made it.
  lockMute_ = std::make_shared<LockMute>(
      application, log,
      LockMute::Hooks{[this] {
                        // The preferences object is built anew on each query, so a path given to
                        // setPreferencesFile after construction still counts.
                        plugins::SettingsPreferences preferences = preferencesFile_.isEmpty()
                                                                       ? plugins::SettingsPreferences()
                                                                       : plugins::SettingsPreferences(preferencesFile_);
                        return preferences.flag(texts::kMuteOnLockKey, true);
                      },
                      [this] { return channel_->sendChord(); },
                      [this](const QString& activationToken) { showWindow(activationToken); }});
  // The parts live as long as the delegate; what they call here runs while they do.
  push_ = std::make_shared<PushRegistration>(
      application, log, std::move(push), [this](const QCborMap& userInfo, const QString& activationToken) {
        // A click brings the window forward, whatever the page then opens.
        showWindow(activationToken);
        channel_->sendNotificationClick(userInfo);
      });
  channel_ = std::make_shared<HostChannelEnd>(
      log, HostChannelEnd::Handlers{
               [this] { push_->start(); },
               [this, alive = std::weak_ptr<bool>(alive_)](bool muted) {
                 // Three parts follow this one report, in a later main-queue task. With muted =
                 // false, setMicOpen(true) makes awake_ want its idle hold; muted = true ends that
                 // wish unless the page is audible.
                 application_.postToMainQueue([this, alive, muted] {
                   if (!alive.lock()) return;
                   tray_.setMuted(muted);
                   awake_->setMicOpen(!muted);
                   lockMute_->setMicOpen(!muted);
                 });
               },
               [this, alive = std::weak_ptr<bool>(alive_)](bool sharing) {
                 application_.postToMainQueue([this, alive, sharing] {
                   if (alive.lock()) screenShare_->setSharing(sharing);
                 });
               }});
  screenShare_ = std::make_shared<ScreenShareMark>(application, log, tray_, [this] { channel_->sendStopScreenShare(); });
  chord_ = std::make_shared<ChordWatch>(
      application, log,
      [this](qint64 arrived) {
        if (channel_->sendChord()) log_.write(texts::kChordSent.arg(arrived), common::LogLevel::Debug);
      },
      [this] { toggleMic(); });
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
  const std::weak_ptr<bool> alive = alive_;
  // Binds a member step to the weak token, giving a callback that does nothing once the delegate
  // is gone.
  auto whileAlive = [this, alive](void (AppDelegate::*step)()) {
    return [this, alive, step] {
      if (alive.lock()) (this->*step)();
    };
  };
  tray_.show({whileAlive(&AppDelegate::toggleMic),
              [this, alive] {
                if (alive.lock()) showWindow();
              },
              [&application = application_] { application.terminate(); },
              [this, alive] {
                if (alive.lock()) screenShare_->stop();
              }});
  // Opened before the chord starts, so a chord's callback finds the channel already open when
  // there is a controller.
  if (mainWindow_ && mainWindow_->engineController()) channel_->open(mainWindow_->engineController()->hostMessenger());
  chord_->start();
  if (mainWindow_)
    mainWindow_->window().watchActivation([this, alive](bool active) {
      if (active && alive.lock()) unread_.windowActivated();
    });
  watchSession();
  QTimer::singleShot(kPutOffAtMost, [this, alive] {
    if (alive.lock()) firstLoadEnded();
  });
  application_.notificationCenter().setDelegate(push_.get());
  application_.setDarkAppearance();
}

void AppDelegate::watchSession() {
  const std::weak_ptr<bool> alive = alive_;
  platform::SessionHandlers session;
  session.locked = [this, alive] {
    if (alive.lock()) lockMute_->locked();
  };
  session.unlocked = [this, alive] {
    if (alive.lock()) lockMute_->unlocked();
  };
  session.aboutToSleep = [this, alive](std::function<void()> ready) {
    // ready has to be called even without a delegate, or whoever waits for it would go on waiting;
    // otherwise lockMute_ takes it over.
    if (!alive.lock()) return ready();
    lockMute_->aboutToSleep(std::move(ready));
  };
  // Waking is the network's return too: a load that failed before the sleep may go now.
  session.woke = [this, alive] {
    if (!alive.lock()) return;
    lockMute_->woke();
    channel_->sendNetworkReturned();
  };
  application_.sessionEvents().watch(std::move(session));
}

// The network's return matters only to a page that failed to load: it is
// watched from the first failed load on. Its back end (a plug-in, and GLib's
// monitor where NetworkManager does not run) costs the start-up 20 ms on the
// thread the page loads on and a megabyte it would otherwise never need.
void AppDelegate::watchNetwork() {
  // Sets the flag and reads its old value in one step, so repeated failed loads register a single
  // watch.
  if (std::exchange(networkWatched_, true)) return;
  application_.watchNetwork([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) channel_->sendNetworkReturned();
  });
}

void AppDelegate::pageLoadEnded(bool failed) {
  // A failed load ends the first load too, so a page that cannot be reached does not hold back the
  // put-off steps.
  if (failed) watchNetwork();
  firstLoadEnded();
}

void AppDelegate::whenFirstLoadEnded(std::function<void()> step) {
  putOff_.push_back(std::move(step));
  // A step added after the first load has ended asks for its own run; posting it keeps the step
  // from running inside the caller.
  if (firstLoadEnded_) application_.postToMainQueue([this, alive = std::weak_ptr<bool>(alive_)] {
      if (alive.lock()) runPutOffSteps();
    });
}

void AppDelegate::firstLoadEnded() {
  // Both pageLoadEnded and the limit timer come here, and the first one wins. A load ending at 2 s
  // runs the steps at about 2.25 s, and the 10 s timer then returns here; with no load end they
  // run at about 10.25 s.
  if (std::exchange(firstLoadEnded_, true)) return;
  // After the page's first frame: the overlay goes and the page is drawn first.
  QTimer::singleShot(kAfterFirstLoad, [this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) runPutOffSteps();
  });
}

void AppDelegate::runPutOffSteps() {
  // Emptying the list before the loop lets a step add another without disturbing the iteration,
  // and gives each step a single run.
  for (auto& step : std::exchange(putOff_, {})) step();
}

void AppDelegate::applicationWillTerminate() {
  // Anything still waiting in a pending slot goes with the process.
  chord_->stop();
  tray_.remove();
  application_.idleInhibitor().release();
}

void AppDelegate::applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken) {
  push_->didRegister(deviceToken);
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotifications(const QString& description,
                                                                    const QString& fullText) {
  push_->didFailToRegister(description, fullText);
}

void AppDelegate::applicationOpenUrls(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    const QString text = url.toString(QUrl::FullyEncoded);
    log_.write(texts::kCustomSchemeLink + text);
    channel_->sendDeepLink(text);
  }
}

bool AppDelegate::applicationContinueWebBrowsingActivity(const std::optional<QUrl>& webPageUrl) {
  // False is the answer only when there is no URL; true means the link was handed to the channel.
  if (!webPageUrl) return false;
  const QString text = webPageUrl->toString(QUrl::FullyEncoded);
  log_.write(texts::kUniversalLink + text);
  channel_->sendDeepLink(text);
  return true;
}

void AppDelegate::pageNotificationShown() {
  unread_.notificationShown(mainWindow_ && mainWindow_->window().isActive());
}

// This only sends a request: the tray and awake_ change when the channel's mute handler reports
// the new state.
void AppDelegate::toggleMic() { channel_->sendChord(); }

void AppDelegate::showWindow(const QString& activationToken) {
  if (mainWindow_) mainWindow_->window().bringToFront(activationToken);
}

}  // namespace host
