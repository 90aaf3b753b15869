// Which navigations stay in the embedded page, which go to the desktop's
// opener, and which are refused.
#include "app/app_context.h"
#include "app/log.h"
#include "app/webview_screen.h"
#include "app/loading_overlay.h"
#include "app/webview_screen_state.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_web_view.h"
#include "tests/support/manual_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_launcher.h"

#include "tests/support/ui_test_context.h"

#include <gtest/gtest.h>

using namespace testing_support;
using plugins::NavigationPolicy;

namespace {

// Calls the page-event callbacks of the meeting screen directly, as the web view would, and reads
// the outcome from the returned value, the fake controller's loads, the launcher's list and the
// log. Links for the launcher are handed over on a later turn of the event loop, so a test drains
// the loop before it looks there. Limits and waits run on the clock of the test context, which the
// tests advance by hand.
class Navigation : public ::testing::Test, protected UiTestContext {
 protected:
  void SetUp() override {
    // Both fakes are published before the screen is built, so they are already there whenever the
    // screen looks them up.
    engine.publish<plugins::UrlLauncher>(launcher);
    engine.publish<plugins::WebViewFactory>(webView);
    screen = std::make_unique<app::WebViewScreen>();
    events = screen->state().pageEvents();
  }
  void TearDown() override {
    // Destroys the screen while the callbacks, the fakes and the base context still exist. Left to
    // member destruction, events would go before the screen, being declared last.
    screen.reset();
  }

  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::shared_ptr<FakeWebViewFactory> webView = std::make_shared<FakeWebViewFactory>();
  std::unique_ptr<app::WebViewScreen> screen;
  plugins::WebViewEvents events;
};

TEST_F(Navigation, TheMainFrameAndFramesInsideThePage) {
  // Main frame: shown, loaded as https, handed to the opener, or refused with a
  // line. A frame inside the page is shown or cancelled, and never opens anything.
  enum class Main { Show, AsHttps, Opens, Refused };
  struct Case {
    const char* url;
    // The expected outcome in the main frame. The one for an inner frame follows from it: Show is
    // allowed, the other three are cancelled.
    Main main;
  };
  // A host counts as the service's by whole labels: a subdomain at any depth shown here is
  // accepted, while a name that merely ends in the same letters, or carries the service's name in
  // front of another domain, goes outside.
  const Case cases[] = {
      {"https://meet.korvel.ru/room/42", Main::Show},
      {"https://korvel.ru/", Main::Show},
      {"https://chat.dev.korvel.ru/x", Main::Show},
      {"https://MEET.KORVEL.RU/upper", Main::Show},
      {"https://video.korvel-jitsi.ru/conf", Main::Show},
      {"about:blank", Main::Show},
      {"data:text/html,hi", Main::Show},
      // plain http of the service: its https form instead
      {"http://meet.korvel.ru/plain?x=1", Main::AsHttps},
      {"http://meet.korvel.ru:80/port", Main::AsHttps},
      // downloads leave the page
      {"https://meet.korvel.ru/files/report.pdf", Main::Opens},
      {"https://meet.korvel.ru/api/downloads/app.dmg", Main::Opens},
      // look-alike hosts and foreign http
      {"https://evilkorvel.ru/", Main::Opens},
      {"https://meet.korvel.ru.evil.test/", Main::Opens},
      {"https://korvel.ru.evil.test/", Main::Opens},
      {"https://notkorvel-jitsi.ru/", Main::Opens},
      {"https://example.org/", Main::Opens},
      {"http://example.org/", Main::Opens},
      // schemes the page does not show: handed out only when known to be safe
      {"mailto:someone@korvel.ru", Main::Opens},
      {"tel:+70000000000", Main::Opens},
      {"korvelmeet://room/42", Main::Opens},
      {"smb://fileserver/share", Main::Refused},
      {"ssh://korvel.ru", Main::Refused},
      {"otherapp:///do-something", Main::Refused},
      // nothing of the service lives in local files
      {"file:///etc/passwd", Main::Refused},
  };
  auto* controller = &webView->controller;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // QUrl lower-cases the host while parsing, so the upper-case row reaches the callback in lower
    // case.
    const QUrl url(QString::fromLatin1(c.url));
    // A frame inside the page.
    launcher->launched.clear();
    // All three records are emptied for each row, so the main-frame half of the previous row
    // cannot satisfy or spoil the checks of this one.
    controller->loads.clear();
    log.clear();
    const bool frameShown = c.main == Main::Show;
    // The first flag is false for a frame inside the page; the same address is sent again below
    // with true.
    EXPECT_EQ(events.shouldOverrideUrlLoading({url, false, false}),
              frameShown ? NavigationPolicy::Allow : NavigationPolicy::Cancel);
    // An open queued by mistake would show up only after this drain. Without it the check would
    // pass here and the link would surface in the main-frame half.
    drainEvents();
    EXPECT_TRUE(launcher->launched.isEmpty());
    EXPECT_TRUE(controller->loads.isEmpty());
    EXPECT_TRUE(log.isEmpty());
    // The main frame.
    EXPECT_EQ(events.shouldOverrideUrlLoading({url, true, false}),
              c.main == Main::Show ? NavigationPolicy::Allow : NavigationPolicy::Cancel);
    EXPECT_TRUE(launcher->launched.isEmpty()) << "the opener is asked on a later turn";
    drainEvents();
    // The launcher must get the address unchanged and once; a load converted to https must not
    // reach it as well.
    EXPECT_EQ(launcher->launched, c.main == Main::Opens ? QList<QUrl>{url} : QList<QUrl>{});
    QUrl secure(url);
    secure.setScheme("https");
    // setScheme keeps an explicit port, so http on :80 would become https on :80. Port -1 removes
    // it: the expected load of the ":80/port" row is plain https with the path /port.
    if (secure.port() == 80) secure.setPort(-1);
    EXPECT_EQ(controller->loads, c.main == Main::AsHttps ? QList<QUrl>{secure} : QList<QUrl>{});
    // Exactly one line for a refused scheme, and none for a link that was opened, shown or
    // converted.
    EXPECT_EQ(log.filter("Blocked opening a link with an unsupported scheme: ").size(), c.main == Main::Refused ? 1 : 0);
    // The table has runs of more than three opening rows; without this step the fourth of a run
    // would be held back.
    clock.advance(std::chrono::seconds(10));  // past the brake on outside opens
  }
}

TEST_F(Navigation, ThePageOpensAtMostThreeLinksOutsideWithinTenSeconds) {
  // The clock stands still during the loop, so all four fall into one window: 0, 1 and 2 go out
  // and 3 is refused.
  for (int i = 0; i < 4; ++i)
    events.shouldOverrideUrlLoading({QUrl(QStringLiteral("https://example.org/%1").arg(i)), true, false});
  drainEvents();
  EXPECT_EQ(launcher->launched.size(), 3);
  EXPECT_EQ(log.filter("Blocked opening a link: the page opened 3 outside links within 10 s: https://example.org/3").size(), 1);
  // Exactly ten seconds are enough to free the window. The refused link is not kept for later: the
  // total becomes 4, not 5.
  clock.advance(std::chrono::seconds(10));
  events.shouldOverrideUrlLoading({QUrl("https://example.org/later"), true, false});
  drainEvents();
  EXPECT_EQ(launcher->launched.size(), 4);
  // A user's click on a new-window link is no page navigation: no brake.
  for (int i = 0; i < 4; ++i) events.onCreateWindow({QUrl(QStringLiteral("https://example.org/click%1").arg(i)), true});
  drainEvents();
  // Four clicks on top of 4 give 8. Had they shared the limit, the one link already opened in this
  // window would have left room for two, giving 6.
  EXPECT_EQ(launcher->launched.size(), 8);
}

TEST_F(Navigation, ANavigationWithoutAUrlIsAllowed) {
  // With no address there is no host or scheme to judge, and the answer is Allow even for the main
  // frame.
  EXPECT_EQ(events.shouldOverrideUrlLoading({std::nullopt, true, false}), NavigationPolicy::Allow);
}

TEST_F(Navigation, OnlyAUsersClickOpensANewWindowOutside) {
  // An address of the service, which the page would show in place as an ordinary navigation; asked
  // for as a new window it goes to the launcher instead.
  const QUrl url("https://meet.korvel.ru/in-new-window");
  EXPECT_FALSE(events.onCreateWindow({url, /*userGesture=*/false}));
  drainEvents();
  EXPECT_TRUE(launcher->launched.isEmpty());
  // The result is false with and without a click, so the launcher's list is what tells the two
  // cases apart.
  EXPECT_FALSE(events.onCreateWindow({url, /*userGesture=*/true}));
  drainEvents();
  EXPECT_EQ(launcher->launched, QList<QUrl>{url});
}

TEST_F(Navigation, PermissionsGoOnlyToTheServicesHttpsOrigins) {
  using R = plugins::PermissionResource;
  // Each inner list is one request. A grant must return the same resources in the same order, also
  // for camera and microphone together.
  const QList<QList<R>> asks{{R::Camera},        {R::Microphone},  {R::Camera, R::Microphone}, {R::DisplayCapture},
                             {R::Notifications}, {R::Geolocation}, {R::PointerLock}};
  log.clear();
  for (const char* origin : {"https://meet.korvel.ru", "https://video.korvel-jitsi.ru"})
    for (const auto& ask : asks) {
      const auto response = events.onPermissionRequest({QUrl(origin), ask});
      EXPECT_TRUE(response.grant) << origin;
      EXPECT_EQ(response.resources, ask);
    }
  EXPECT_TRUE(log.isEmpty());
  // Stricter than navigation: a data: page may be shown and plain http of the service is turned
  // into https, yet neither gets a permission.
  for (const char* origin : {"https://example.org", "http://meet.korvel.ru", "https://meet.korvel.ru.evil.test",
                             "null", "", "data:text/html,x", "file:///tmp"}) {
    log.clear();
    const auto response = events.onPermissionRequest({QUrl(origin), {R::Camera, R::Microphone}});
    EXPECT_FALSE(response.grant) << origin;
    // The whole log is compared, so a denial writes one line, which names both resources and the
    // origin.
    EXPECT_EQ(log, QStringList{QStringLiteral("Denied camera, microphone to %1: not a page of the service")
                                   .arg(QUrl(origin).toString(QUrl::FullyEncoded))})
        << origin;
  }
}

TEST_F(Navigation, RendererDeathsBackOffFromEachReloadOnTheMonotonicClock) {
  using namespace std::chrono_literals;
  // A reference to the live list, so each size() below sees the loads made since.
  const QList<QUrl>& loads = webView->controller.loads;
  // The screen may have loaded its page already, so reloads are counted from here.
  qsizetype reloads = loads.size();
  // Each death comes 5 s after the reload before it: the waits grow and,
  // after the longest, do not start again from nothing.
  for (const int delay : {0, 2, 10, 60, 60}) {
    log.clear();
    events.onRenderProcessGone("killed, exit code 9");
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.last(), QStringLiteral("Page renderer killed, exit code 9: reloading the page in %1 s").arg(delay));
    // The overlay is up from the death on, through the whole wait, not just from the reload.
    EXPECT_TRUE(screen->state().fields().isLoading);
    // The count is read after the advance, so with a wait of 0 it holds whether the load came at
    // once or from a timer due now.
    clock.advance(std::chrono::seconds(delay));
    EXPECT_EQ(loads.size(), ++reloads) << "reloaded after " << delay << " s";
    clock.advance(5s);
  }
  // The wall clock set back changes nothing; a minute after the reload without
  // a death, the next one is reloaded at once again.
  clock.setNow(clock.now().addDays(-1));
  // With the 5 s from the last round this makes 66 s since the last reload, past the minute that
  // brings the wait back to 0.
  clock.advance(61s);
  log.clear();
  events.onRenderProcessGone("killed, exit code 9");
  EXPECT_EQ(log.last(), "Page renderer killed, exit code 9: reloading the page in 0 s");
}

TEST_F(Navigation, AFloodOfConsoleLinesIsCutToAHundredInTenSeconds) {
  log.clear();
  for (int i = 0; i < 150; ++i) events.onConsoleMessage(QStringLiteral("line %1").arg(i));
  ASSERT_EQ(log.size(), 100);
  EXPECT_EQ(log.last(), "WebView Console: line 99");
  clock.advance(std::chrono::seconds(10));
  events.onConsoleMessage("after");
  EXPECT_EQ(log.mid(log.size() - 2), QStringList({"50 console lines of the page were not written: it wrote more than 100 within 10 s",
                                       "WebView Console: after"}));
}

TEST_F(Navigation, LoadEventsDriveTheOverlayAndTheLog) {
  app::WebViewScreenState& state = screen->state();
  log.clear();
  events.onLoadStart(QUrl("https://meet.korvel.ru/"));
  events.onProgressChanged(37);
  // The engine reports whole percent and the state keeps a fraction: 37 becomes 0.37, which the
  // overlay shows as 37% again.
  EXPECT_DOUBLE_EQ(state.fields().progress, 0.37);
  EXPECT_EQ(state.overlay()->text(), "Загрузка... 37%");
  events.onReceivedError(QUrl("https://meet.korvel.ru/"), -105, "net::ERR_NAME_NOT_RESOLVED");
  EXPECT_TRUE(state.fields().isLoading) << "a load error leaves the overlay";
  events.onConsoleMessage("hello");
  // Progress writes no line of its own: start, error and console message are the whole log.
  EXPECT_EQ(log, QStringList({"LOAD START: https://meet.korvel.ru/", "LOAD ERROR: -105 net::ERR_NAME_NOT_RESOLVED",
                              "WebView Console: hello"}));
}

}  // namespace
