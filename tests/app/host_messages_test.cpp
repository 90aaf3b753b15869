// The meeting screen's end of the host channel and deep links.
#include "app/app_context.h"
#include "app/deep_links.h"
#include "app/log.h"
#include "app/meet_app.h"
#include "app/page_scripts.h"
#include "app/services/push_notification_service.h"
#include "app/webview_screen.h"
#include "app/loading_overlay.h"
#include "app/webview_screen_state.h"
#include "common/host_channel.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_web_view.h"
#include "tests/support/manual_clock.h"
#include "tests/support/qt_printers.h"

#include "tests/support/ui_test_context.h"

#include <gtest/gtest.h>

#include <QLabel>

using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResult;
using namespace testing_support;

namespace {

// Plays the host's part towards the meeting screen and checks what the page's controller, the log
// and the screen's state show afterwards. The first test takes the link conversion alone, row by
// row. The others share a fixture: startScreen builds the screen over a fake web view, send puts a
// message on the channel and runs the event loop until the reply is in, and a test calls
// webView->events itself to play the page's loads. After startScreen(false) the screen already
// answers messages but has no page until reportCreated is called, so the order of those two steps
// decides whether a message is held, dropped or carried out.
TEST(DeepLinkConversion, EveryRowOfTheTable) {
  struct Case {
    const char* link;
    const char* page;  // null: ignored
  };
  const Case cases[] = {
      // https links of the three hosts, as parsed
      {"https://meet.korvel.ru/room/42?x=1#top", "https://meet.korvel.ru/room/42?x=1#top"},
      {"https://chat.dev.korvel.ru/c", "https://chat.dev.korvel.ru/c"},
      {"https://meet.dev.korvel.ru:8443/a?#", "https://meet.dev.korvel.ru:8443/a?#"},
      {"HTTPS://MEET.KORVEL.RU/Room", "https://meet.korvel.ru/Room"},
      {"https://user@meet.korvel.ru/p", "https://user@meet.korvel.ru/p"},
      // the custom scheme
      {"korvelmeet://room/42?x=1#top", "https://meet.korvel.ru/room/42?x=1#top"},
      {"korvelmeet:///room/42", "https://meet.korvel.ru/room/42"},
      {"korvelmeet://meet.dev.korvel.ru/abc", "https://meet.dev.korvel.ru/abc"},
      {"korvelmeet://chat.dev.korvel.ru/abc", "https://chat.dev.korvel.ru/abc"},
      {"korvelmeet://meet.korvel.ru/abc", "https://meet.korvel.ru/abc"},
      {"KORVELMEET://ROOM/42", "https://meet.korvel.ru/room/42"},
      {"korvelmeet://room/42?", "https://meet.korvel.ru/room/42?"},
      {"korvelmeet://room/42#", "https://meet.korvel.ru/room/42#"},
      {"korvelmeet://room", "https://meet.korvel.ru/room"},
      {"korvelmeet://user:pw@room:99/42", "https://meet.korvel.ru/room/42"},
      {"korvelmeet://room/a%20b%2Fc?q=%26#f%23", "https://meet.korvel.ru/room/a%20b%2Fc?q=%26#f%23"},
      // a path without a leading "/" is never glued onto the host
      {"korvelmeet:room/42", "https://meet.korvel.ru/room/42"},
      {"korvelmeet:@evil.example/x", "https://meet.korvel.ru/@evil.example/x"},
      // not ours
      {"http://meet.korvel.ru/room", nullptr},
      {"https://example.org/room", nullptr},
      {"https://meet.korvel.ru.evil.test/room", nullptr},
      {"mailto:x@korvel.ru", nullptr},
  };
  for (const auto& c : cases) {
    const QUrl url(QString::fromLatin1(c.link), QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << c.link;
    const auto page = app::convertDeepLinkToWebUrl(url);
    if (c.page) {
      // An ignored link compares as "(ignored)", so the failure message names it and no empty
      // optional is read.
      EXPECT_EQ(page.value_or("(ignored)"), QString::fromLatin1(c.page)) << c.link;
    } else {
      // The streamed text is evaluated only when the check fails, which is when page holds a value
      // to dereference.
      EXPECT_FALSE(page.has_value()) << c.link << " -> " << page->toStdString();
    }
    if (page) {
      // A result that only tolerant parsing accepts has an empty host under strict parsing, so the
      // two sides differ and the row fails.
      EXPECT_EQ(QUrl(*page, QUrl::StrictMode).host(), QUrl(*page).host().toLower()) << c.link;
    }
  }
}

class HostMessages : public ::testing::Test, protected UiTestContext {
 protected:
  void SetUp() override {
    // The callback is static and outlives a test. It is cleared before and after each one, because
    // a test may leave behind a lambda that refers to its own local variables.
    app::PushNotificationService::notificationTapCallback = {};
    // Published before any screen is built, so that the screen's view comes from the fake.
    engine.publish<plugins::WebViewFactory>(webView);
    // Answers the calls that come from the program's side. Without a handler they would get an
    // error, as the last test shows for the opposite direction.
    host.setMethodCallHandler([](const MethodCall&, const MethodChannel::Reply& reply) {
      reply(MethodResult::success());
    });
  }
  void TearDown() override {
    // The screen goes while the channel and the fake view, declared before it, still exist.
    screen.reset();
    app::PushNotificationService::notificationTapCallback = {};
  }
  void startScreen(bool webViewAtOnce) {
    // Set before the screen is built, since the view may be created in the constructor or while
    // the events are drained.
    webView->createAtOnce = webViewAtOnce;
    screen = std::make_unique<app::WebViewScreen>();
    drainEvents();
  }
  MethodResult send(const QString& method, const QCborValue& argument) {
    std::optional<MethodResult> result;
    // The reply writes to a local by reference, so it has to arrive before this method returns;
    // draining the events gives it the chance. If none comes, the test is marked failed and the
    // "none" error lets the caller's remaining checks run.
    host.invokeMethod(method, argument, [&](const MethodResult& r) { result = r; });
    drainEvents();
    EXPECT_TRUE(result.has_value()) << method.toStdString();
    return result.value_or(MethodResult::error("none", "none"));
  }
  app::WebViewScreenState& state() { return screen->state(); }
  // The controller belongs to the fake factory, so its recorded loads and scripts can be read even
  // before the screen has been told of a view.
  FakeWebViewController& page() { return webView->controller; }

  std::shared_ptr<FakeWebViewFactory> webView = std::make_shared<FakeWebViewFactory>();
  MethodChannel host{engine.hostEnd(), QString::fromLatin1(common::host_channel::kName)};
  // Held by pointer so that startScreen can set up the fake first and a test can end the screen
  // early.
  std::unique_ptr<app::WebViewScreen> screen;
};

QCborMap link(const char* url) { return QCborMap{{QStringLiteral("url"), QString::fromLatin1(url)}}; }
const QCborMap kChord = common::host_channel::hotkeyArgument();

TEST_F(HostMessages, LinksBeforeThePageWaitAndOnlyTheLastIsLoaded) {
  startScreen(/*webViewAtOnce=*/false);
  EXPECT_TRUE(send(common::host_channel::kOnDeepLink, link("korvelmeet://room/1")).isSuccess());
  EXPECT_TRUE(send(common::host_channel::kOnDeepLink, link("korvelmeet://room/2")).isSuccess());
  // There is one place for a waiting link, not a queue: room/2 has overwritten room/1.
  EXPECT_EQ(state().fields().pendingUrl, "https://meet.korvel.ru/room/2");
  webView->reportCreated();
  // The whole list is compared, which also proves that room/1 was never loaded.
  EXPECT_EQ(page().loads, QList<QUrl>{QUrl("https://meet.korvel.ru/room/2")});
  EXPECT_FALSE(state().fields().pendingUrl);
  EXPECT_EQ(page().handlerNames, QStringList({"micStatusHandler", "getFCMToken"}));
  // A link that is replaced before it loads still leaves its line in the log.
  EXPECT_TRUE(log.contains("macOS deep link получен: korvelmeet://room/1"));
  EXPECT_TRUE(log.contains("Deep link получен: korvelmeet://room/2 → https://meet.korvel.ru/room/2"));
}

TEST_F(HostMessages, OnlyALoadThatFailedForWantOfANetworkIsMadeAgainWhenItReturns) {
  startScreen(true);
  auto& events = webView->events;
  const QUrl start("https://meet.korvel.ru/");
  struct Case {
    int code;
    bool again;
  };
  // Refused, reset, name not resolved, no network: again; a certificate, a timeout of the server: not.
  const Case cases[] = {{-102, true}, {-101, true}, {-105, true}, {-106, true}, {-202, false}, {-7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    events.onLoadStart(start);
    events.onReceivedError(start, c.code, QStringLiteral("failed"));
    // Counted afresh for each case, because the reloads of earlier cases stay in the list.
    const qsizetype before = page().loads.size();
    EXPECT_TRUE(send(common::host_channel::kOnNetworkReturned, QCborValue(nullptr)).isSuccess());
    EXPECT_EQ(page().loads.size(), before + (c.again ? 1 : 0));
    if (c.again) {
      EXPECT_EQ(page().loads.last(), start);
    }
    // Said twice, loaded once; the next return finds nothing to do.
    send(common::host_channel::kOnNetworkReturned, QCborValue(nullptr));
    // Compared with the same count as before: the first message used up the remembered failure.
    // For -102 that is one load after two messages, for -202 none.
    EXPECT_EQ(page().loads.size(), before + (c.again ? 1 : 0));
  }
  // A load that started since has taken its place.
  events.onLoadStart(start);
  // -105 is a code that the table above reloads, so only the newer load can explain why nothing
  // happens here.
  events.onReceivedError(start, -105, QStringLiteral("failed"));
  events.onLoadStart(QUrl("https://meet.korvel.ru/room/2"));
  const qsizetype before = page().loads.size();
  send(common::host_channel::kOnNetworkReturned, QCborValue(nullptr));
  EXPECT_EQ(page().loads.size(), before);
}

TEST_F(HostMessages, WithThePageALinkLoadsAtOnce) {
  startScreen(true);
  // The first address goes through the factory's create, not through the controller's loadUrl.
  EXPECT_EQ(webView->initialUrl, QUrl("https://meet.korvel.ru/"));
  EXPECT_EQ(page().handlerNames, QStringList({"micStatusHandler", "getFCMToken"}));
  send(common::host_channel::kOnDeepLink, link("https://meet.dev.korvel.ru/abc"));
  EXPECT_EQ(page().loads.last(), QUrl("https://meet.dev.korvel.ru/abc"));
  EXPECT_FALSE(state().fields().pendingUrl);
  // Links that are not ours, and text that is no URL, are only logged.
  const int loads = page().loads.size();
  send(common::host_channel::kOnDeepLink, link("http://meet.korvel.ru/x"));
  send(common::host_channel::kOnDeepLink, link("korvelmeet://bad host/"));
  send(common::host_channel::kOnDeepLink, QCborMap{});
  EXPECT_EQ(page().loads.size(), loads);
  // The count covers the whole test, with the link that did load: four messages were sent and
  // three lines are expected.
  EXPECT_EQ(log.filter("macOS deep link получен: ").size(), 3);
}

TEST_F(HostMessages, TheChordTogglesOnlyWhenThereIsAPage) {
  startScreen(false);
  // The message succeeds although there is no page to act on; the chord is dropped, not held as a
  // link would be.
  EXPECT_TRUE(send(common::host_channel::kOnHotkey, kChord).isSuccess());
  EXPECT_TRUE(page().scripts.isEmpty());
  webView->reportCreated();
  EXPECT_TRUE(send(common::host_channel::kOnHotkey, kChord).isSuccess()) << "not remembered from before";
  // Exactly one script: the chord sent before the page existed was not replayed on its creation.
  EXPECT_EQ(page().scripts, QStringList{app::page_scripts::kToggleAudioScript});
  // Neither another key nor a map without one toggles anything, so the count stays at one.
  send(common::host_channel::kOnHotkey, QCborMap{{QStringLiteral("key"), QStringLiteral("ctrl+alt")}});
  send(common::host_channel::kOnHotkey, QCborMap{});
  EXPECT_EQ(page().scripts.size(), 1);
}

TEST_F(HostMessages, NotificationsReachTheTapCallbackWhenThereIsOne) {
  startScreen(true);
  // A number among the values shows that the map reaches the callback as it was sent, not turned
  // into text.
  const QCborMap data{{QStringLiteral("room"), QStringLiteral("42")}, {QStringLiteral("n"), 1}};
  EXPECT_TRUE(send(common::host_channel::kOnNotification, data).isSuccess());
  EXPECT_EQ(log.filter("macOS notification получен: ").size(), 1);
  QList<QCborMap> taps;
  app::PushNotificationService::notificationTapCallback = [&](const QCborMap& m) { taps.append(m); };
  send(common::host_channel::kOnNotification, data);
  // One tap only: the notification that came while no callback was set is not delivered later.
  EXPECT_EQ(taps, QList<QCborMap>{data});
}

TEST_F(HostMessages, ATapWhileThePageLoadsWaitsForThatLoad) {
  startScreen(true);
  const QCborMap data{{QStringLiteral("room"), QStringLiteral("42")}};
  state().notificationTap(data);  // the first load has not completed
  EXPECT_TRUE(page().scripts.isEmpty());
  // The lambda captures nothing and takes what it needs as parameters, because captures would die
  // with the temporary lambda if the coroutine suspended. The events are not drained before the
  // next check, so both scripts must have run by the time this call returns.
  [](auto& events, auto* controller) -> QCoro::Task<void> {
    co_await events.onLoadStop(controller, QUrl("https://meet.korvel.ru/"));
  }(webView->events, &page());
  // Stops the test here if a script is missing, since the next lines index the list.
  ASSERT_EQ(page().scripts.size(), 2);
  EXPECT_EQ(page().scripts[0], app::page_scripts::kMediaPermissionScript);
  // The data travels as JSON text inside a quoted string and is parsed in the page.
  EXPECT_TRUE(page().scripts[1].contains("onNotificationTap(JSON.parse('{\"room\":\"42\"}'))"));
  // Once the page has loaded, a tap runs at once.
  state().notificationTap(data);
  EXPECT_EQ(page().scripts.size(), 3);
  EXPECT_EQ(log.filter("Notification tap → навигация: ").size(), 2);
}

TEST_F(HostMessages, OneTapWaitsAtTheMostAndNotForever) {
  startScreen(true);
  const QCborMap first{{QStringLiteral("room"), QStringLiteral("1")}};
  const QCborMap second{{QStringLiteral("room"), QStringLiteral("2")}};
  const auto finishLoad = [&] {
    [](auto& events, auto* controller) -> QCoro::Task<void> {
      co_await events.onLoadStop(controller, QUrl("https://meet.korvel.ru/"));
    }(webView->events, &page());
  };
  // A later tap replaces the held one, with a line; only it runs after the load.
  state().notificationTap(first);
  state().notificationTap(second);
  EXPECT_EQ(log.filter("Notification tap replaced by a later one: {\"room\":\"1\"}").size(), 1);
  finishLoad();
  // Filtered by name, because the end of a load also runs the media permission script.
  EXPECT_EQ(page().scripts.filter("onNotificationTap").size(), 1);
  EXPECT_TRUE(page().scripts.last().contains("\"room\":\"2\""));

  // A failed load drops the held tap.
  page().scripts.clear();
  webView->events.onLoadStart(QUrl("https://meet.korvel.ru/next"));
  state().notificationTap(first);
  webView->events.onReceivedError(QUrl("https://meet.korvel.ru/next"), -105, "net::ERR_NAME_NOT_RESOLVED");
  EXPECT_EQ(log.filter("Notification tap dropped, the page did not load: ").size(), 1);
  // A later load that succeeds must not bring the dropped tap back.
  finishLoad();
  EXPECT_TRUE(page().scripts.filter("onNotificationTap").isEmpty());

  // A load that takes more than 30 s drops it too.
  webView->events.onLoadStart(QUrl("https://meet.korvel.ru/slow"));
  state().notificationTap(first);
  // 29 s is just inside the limit, and the 2 s added below make 31 s, just past it. The clock is
  // the test's own, so nothing really waits; draining lets the expired timer's work run.
  clock.advance(std::chrono::seconds(29));
  drainEvents();
  EXPECT_TRUE(log.filter("within 30 s").isEmpty());
  clock.advance(std::chrono::seconds(2));
  drainEvents();
  EXPECT_EQ(log.filter("Notification tap dropped, the page did not load within 30 s: ").size(), 1);
  finishLoad();
  EXPECT_TRUE(page().scripts.filter("onNotificationTap").isEmpty());
}

TEST_F(HostMessages, MismatchedArgumentsFailThatCallAndChangeNothing) {
  // Without a page an accepted link would stay visible in pendingUrl, which is what the check
  // after the loop relies on.
  startScreen(false);
  // Each row breaks the expected shape in one way: no map at all, a value of the wrong type, or a
  // key that is not text.
  const std::pair<QString, QCborValue> bad[] = {
      {common::host_channel::kOnHotkey, QCborValue(nullptr)},
      {common::host_channel::kOnHotkey, QCborMap{{QStringLiteral("key"), 5}}},
      {common::host_channel::kOnDeepLink, QCborValue(QStringLiteral("korvelmeet://x"))},
      {common::host_channel::kOnDeepLink, QCborMap{{QStringLiteral("url"), true}}},
      {common::host_channel::kOnNotification, QCborValue(nullptr)},
      {common::host_channel::kOnNotification, QCborMap{{1, QStringLiteral("x")}}},
  };
  for (const auto& [method, argument] : bad) {
    EXPECT_EQ(send(method, argument).kind(), MethodResult::Kind::Error) << method.toStdString();
  }
  EXPECT_FALSE(state().fields().pendingUrl);
  // Later messages are handled as usual.
  send(common::host_channel::kOnDeepLink, link("korvelmeet://room/3"));
  EXPECT_EQ(state().fields().pendingUrl, "https://meet.korvel.ru/room/3");
}

TEST_F(HostMessages, OtherMethodsAreAnsweredWithNull) {
  startScreen(true);
  // A method the screen does not know is a success with null, unlike a channel with no handler,
  // which gives an error.
  const MethodResult result = send("somethingNew", QCborValue(nullptr));
  EXPECT_TRUE(result.isSuccess());
  EXPECT_TRUE(result.value().isNull());
}

TEST_F(HostMessages, AnUntrustedCertificateIsOneNoticeNamingTheHostAndTheIssuerUntilAPageLoads) {
  // This test uses the whole program window instead of startScreen, since the notices are shown in
  // its notice area.
  app::MeetApp frame;
  frame.resize(1000, 700);
  frame.show();
  drainEvents();
  // Looks the labels up anew at each call, so it follows notices that come and go.
  auto notices = [&] {
    QStringList texts;
    for (auto* label : frame.noticeArea()->findChildren<QLabel*>("noticeText")) texts.append(label->text());
    return texts;
  };
  const QUrl start("https://meet.korvel.ru/");
  webView->events.onUntrustedCertificate(start, QStringLiteral("Company Inspection CA"), QStringLiteral("invalid"));
  // Each failed load reports it again: still one notice.
  webView->events.onUntrustedCertificate(start, QStringLiteral("Company Inspection CA"), QStringLiteral("invalid"));
  drainEvents();
  ASSERT_EQ(notices().size(), 1);
  EXPECT_TRUE(notices()[0].contains("meet.korvel.ru")) << notices()[0].toStdString();
  EXPECT_TRUE(notices()[0].contains("Company Inspection CA")) << notices()[0].toStdString();
  EXPECT_TRUE(log.contains("Untrusted certificate for meet.korvel.ru, issued by Company Inspection CA: invalid"));
  // It stays (no way to continue) until a page is shown.
  webView->events.onLoadStart(start);
  [&]() -> QCoro::Task<void> { co_await webView->events.onLoadStop(&page(), start); }();
  drainEvents();
  EXPECT_EQ(notices().size(), 0);
}

TEST_F(HostMessages, TearDownLeavesTheChannelWithoutAHandler) {
  startScreen(true);
  screen.reset();
  std::optional<MethodResult> result;
  // Sent on the channel directly, because the error's code is what matters here. The channel
  // belongs to the fixture and outlives the screen.
  host.invokeMethod(common::host_channel::kOnHotkey, kChord, [&](const MethodResult& r) { result = r; });
  drainEvents();
  ASSERT_TRUE(result);
  // This code shows that the screen took its handler away with it; a handler left behind would
  // have answered the chord itself.
  EXPECT_EQ(result->error().code, "missing-handler");
}

}  // namespace
