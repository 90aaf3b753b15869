// Which navigations stay in the embedded page, which go to the desktop's
// opener, and which are refused.
#include "app/app_context.h"
#include "app/log.h"
#include "app/webview_screen.h"
#include "app/loading_overlay.h"
#include "app/webview_screen_state.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_engine.h"
#include "tests/support/manual_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_launcher.h"

#include "tests/support/ui_test_context.h"

#include <gtest/gtest.h>

using namespace testing_support;
using plugins::NavigationPolicy;

namespace {

struct NavigationCase {
  const char* url;
  NavigationPolicy policy;
  bool openedOutside;
};

class Navigation : public ::testing::Test, protected UiTestContext {
 protected:
  void SetUp() override {
    engine.publish<plugins::UrlLauncher>(launcher);
    screen = std::make_unique<app::WebViewScreen>();
    events = screen->state().pageEvents();
  }
  void TearDown() override {
    screen.reset();
  }

  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::unique_ptr<app::WebViewScreen> screen;
  plugins::WebViewEvents events;
};

TEST_F(Navigation, EveryFrameGoesThroughTheSameRules) {
  const NavigationCase cases[] = {
      {"https://meet.korvel.ru/room/42", NavigationPolicy::Allow, false},
      {"https://korvel.ru/", NavigationPolicy::Allow, false},
      {"https://chat.dev.korvel.ru/x", NavigationPolicy::Allow, false},
      {"https://MEET.KORVEL.RU/upper", NavigationPolicy::Allow, false},
      {"https://video.korvel-jitsi.ru/conf", NavigationPolicy::Allow, false},
      {"http://meet.korvel.ru/plain", NavigationPolicy::Allow, false},
      {"about:blank", NavigationPolicy::Allow, false},
      {"data:text/html,hi", NavigationPolicy::Allow, false},
      // downloads leave the page
      {"https://meet.korvel.ru/files/report.pdf", NavigationPolicy::Cancel, true},
      {"https://meet.korvel.ru/api/downloads/app.dmg", NavigationPolicy::Cancel, true},
      // look-alike hosts
      {"https://evilkorvel.ru/", NavigationPolicy::Cancel, true},
      {"https://meet.korvel.ru.evil.test/", NavigationPolicy::Cancel, true},
      {"https://korvel.ru.evil.test/", NavigationPolicy::Cancel, true},
      {"https://notkorvel-jitsi.ru/", NavigationPolicy::Cancel, true},
      {"https://example.org/", NavigationPolicy::Cancel, true},
      // schemes the page does not show: handed out only when known to be safe
      {"mailto:someone@korvel.ru", NavigationPolicy::Cancel, true},
      {"tel:+70000000000", NavigationPolicy::Cancel, true},
      {"korvelmeet://room/42", NavigationPolicy::Cancel, true},
      {"smb://fileserver/share", NavigationPolicy::Cancel, false},
      {"ssh://korvel.ru", NavigationPolicy::Cancel, false},
      {"otherapp:///do-something", NavigationPolicy::Cancel, false},
  };
  for (const auto& c : cases) {
    launcher->launched.clear();
    log.clear();
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(events.shouldOverrideUrlLoading({url, false, false}), c.policy) << c.url;
    EXPECT_TRUE(launcher->launched.isEmpty()) << "the opener is asked on a later turn";
    drainEvents();
    EXPECT_EQ(launcher->launched, c.openedOutside ? QList<QUrl>{url} : QList<QUrl>{}) << c.url;
    const bool refused = c.policy == NavigationPolicy::Cancel && !c.openedOutside;
    EXPECT_EQ(log.filter("Blocked opening a link with an unsupported scheme: ").size(), refused ? 1 : 0) << c.url;
  }
}

TEST_F(Navigation, ANavigationWithoutAUrlIsAllowed) {
  EXPECT_EQ(events.shouldOverrideUrlLoading({std::nullopt, true, false}), NavigationPolicy::Allow);
}

TEST_F(Navigation, OnlyAUsersClickOpensANewWindowOutside) {
  const QUrl url("https://meet.korvel.ru/in-new-window");
  EXPECT_FALSE(events.onCreateWindow({url, /*userGesture=*/false}));
  drainEvents();
  EXPECT_TRUE(launcher->launched.isEmpty());
  EXPECT_FALSE(events.onCreateWindow({url, /*userGesture=*/true}));
  drainEvents();
  EXPECT_EQ(launcher->launched, QList<QUrl>{url});
}

TEST_F(Navigation, PermissionsAreGrantedExactlyAsAsked) {
  using R = plugins::PermissionResource;
  const QList<QList<R>> asks{{R::Camera}, {R::Microphone}, {R::Camera, R::Microphone}, {R::DisplayCapture}};
  for (const auto& ask : asks) {
    const auto response = events.onPermissionRequest({QUrl("https://meet.korvel.ru"), ask});
    EXPECT_TRUE(response.grant);
    EXPECT_EQ(response.resources, ask);
  }
}

TEST_F(Navigation, LoadEventsDriveTheOverlayAndTheLog) {
  app::WebViewScreenState& state = screen->state();
  log.clear();
  events.onLoadStart(QUrl("https://meet.korvel.ru/"));
  events.onProgressChanged(37);
  EXPECT_DOUBLE_EQ(state.fields().progress, 0.37);
  EXPECT_EQ(state.overlay()->text(), "Загрузка... 37%");
  events.onReceivedError(QUrl("https://meet.korvel.ru/"), -105, "net::ERR_NAME_NOT_RESOLVED");
  EXPECT_TRUE(state.fields().isLoading) << "a load error leaves the overlay";
  events.onConsoleMessage("hello");
  EXPECT_EQ(log, QStringList({"LOAD START: https://meet.korvel.ru/", "LOAD ERROR: -105 net::ERR_NAME_NOT_RESOLVED",
                              "WebView Console: hello"}));
}

}  // namespace
