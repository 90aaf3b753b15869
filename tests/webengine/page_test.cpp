// The embedded page and the page bridge against a real QtWebEngine page
// served by the tests' HTTPS server.
#include "app/app_context.h"
#include "app/log.h"
#include "app/services/push_notification_service.h"
#include "app/webview_screen.h"
#include "app/loading_overlay.h"
#include "app/webview_screen_state.h"
#include "common/host_channel.h"
#include "plugins/webview/qt/web_engine_factory.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_engine.h"
#include "tests/support/manual_clock.h"
#include "tests/support/page_faults.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_launcher.h"
#include "tests/support/test_environment.h"

#include "tests/support/ui_test_context.h"

#include <gtest/gtest.h>

#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <csignal>
#include <optional>

#include <unistd.h>

using namespace testing_support;

namespace {

// The test page's own background (tests/e2e/webapp/index.html).
const QColor kPageColour(0x2E, 0x7D, 0x32);

// The colour the X server shows at the centre of `widget`: the screen's pixels,
// not what the widget says of itself.
QColor screenColourAt(QWidget* widget) {
  // Window id 0 grabs from the root window at global coordinates, so whatever lies over the widget
  // at that point is what gets sampled. That is how the overlay, and not the page beneath it,
  // shows up in a test.
  const QPoint centre = widget->mapToGlobal(widget->rect().center());
  const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage();
  // A grab that failed becomes an invalid colour, which closeTo refuses to match.
  return shot.isNull() ? QColor() : shot.pixelColor(0, 0);
}

// Each channel may differ by up to 6. Against kPageColour a red of 40 to 52 passes, since 0x2E is
// 46. Validity is checked for `a` alone, so the sampled colour goes first and the known one
// second.
bool closeTo(const QColor& a, const QColor& b) {
  return a.isValid() && std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
         std::abs(a.blue() - b.blue()) <= 6;
}

// Runs a real WebViewScreen with a real Qt WebEngine view inside the otherwise fake engine. SetUp
// publishes the services and answers the host channel, then startPage() or the test itself makes
// the screen, and js() and callHandler() speak to the page it loads. The caught log is how the
// tests learn that a load has started, stopped or failed, so the exact wording of those lines
// matters here.
class RealPage : public ::testing::Test, protected UiTestContext {
 protected:
  // One factory serves a whole suite. PageTrust inherits the set-up and tear-down below, so it
  // gets a factory of its own after the one of RealPage has been dropped.
  static inline std::shared_ptr<plugins::qt::WebEngineFactory> factory;

  static void SetUpTestSuite() { factory = std::make_shared<plugins::qt::WebEngineFactory>([](const QString&) {}); }
  static void TearDownTestSuite() { factory.reset(); }

  void SetUp() override {
    // The token is static and outlives a test. Without the reset, a token set by one test would
    // still be there in the next, where a null token may be expected.
    app::PushNotificationService::fcmToken.reset();
    // The fake engine is new for each test, so both services are published again each time, before
    // a screen exists that could ask for them.
    engine.publish<plugins::WebViewFactory>(factory);
    engine.publish<plugins::UrlLauncher>(launcher);
    // Plays the host program at the far end of the channel: microphone reports are kept in the
    // order they come, other methods are merely acknowledged.
    engine.hostEnd().setMessageHandler(QString::fromLatin1(common::host_channel::kName),
                                       [this](const QByteArray& m, auto respond) {
                                         const auto call = *engine::codec::decodeMethodCall(m).value;
                                         if (call.method == common::host_channel::kUpdateMicStatus)
                                           micReports.append(call.argument);
                                         // Success is the answer whatever the method was, so a
                                         // caller waiting for a reply gets one.
                                         respond(engine::codec::encodeResult(engine::MethodResult::success()));
                                       });
  }

  // The screen goes while the log, the engine and the clock still stand. UiTestContext's
  // destructor moves the clock an hour on only after this, so the activities it lets run out find
  // no screen.
  void TearDown() override {
    screen.reset();
  }

  // Makes the screen and returns once the first page is ready. The line waited for comes after
  // LOAD STOP, so by then the load has ended and the overlay has been taken down. `firebaseReady`
  // is set first, so that the very first load already sees it.
  void startPage(bool firebaseReady = false) {
    app::AppContext::current().firebaseReady = firebaseReady;
    screen = std::make_unique<app::WebViewScreen>();
    screen->resize(1000, 700);
    screen->show();
    ASSERT_TRUE(waitFor("WebView Console: Media permissions script injected", 30000)) << log.join('\n').toStdString();
  }

  // Looks for the whole line, not a part of it, and is satisfied by one that was logged before the
  // call. Tests that wait for a second load therefore clear the log first.
  bool waitFor(const QString& line, int timeoutMs = 10000) {
    return waitUntil([&] { return log.contains(line); }, timeoutMs);
  }

  app::WebViewScreenState& state() { return screen->state(); }
  // The static cast holds only because SetUp published the real factory; the widget of a fake one
  // would not be a QWebEngineView.
  QWebEnginePage* page() { return static_cast<QWebEngineView*>(state().webViewWidget())->page(); }

  // Runs a script in the page and returns the JSON value of `expression`.
  QJsonValue js(const QString& expression) {
    // runJavaScript answers through a callback from the event loop, so the call is made to look
    // synchronous by waiting until the optional is filled.
    std::optional<QVariant> result;
    page()->runJavaScript(QStringLiteral("JSON.stringify(%1)").arg(expression),
                          [&](const QVariant& v) { result = v; });
    waitUntil([&] { return result.has_value(); });
    const QByteArray text = result.value_or(QVariant()).toString().toUtf8();
    // The brackets let a bare value through the parser, which is then read back as element 0: the
    // string visible comes as ["visible"]. A JavaScript undefined has no JSON text, leaving [] and
    // so an Undefined value, which is neither null nor an object.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
  }

  // Calls a handler the way the web application does and waits for the Promise.
  QJsonObject callHandler(const QString& arguments) {
    // `arguments` is pasted in as JavaScript source, so strings bring their own quotes. The slot
    // is emptied first, otherwise the answer of an earlier call would be taken for this one's.
    // Resolution and rejection both end up as an object, told apart by `resolved`.
    page()->runJavaScript(QStringLiteral(
        "window.__answer = undefined;"
        "window.flutter_inappwebview.callHandler(%1).then("
        "  function(v) { window.__answer = {resolved: true, value: v}; },"
        "  function(e) { window.__answer = {resolved: false, error: String(e)}; });").arg(arguments));
    QJsonValue answer;
    // While the slot is undefined, js() gives something that is not an object and the polling goes
    // on. If nothing arrives in time the caller gets an empty object.
    waitUntil([&] {
      answer = js(QStringLiteral("window.__answer"));
      return answer.isObject();
    });
    return answer.toObject();
  }

  // Held here as well as by the fake engine, so that a test can read and clear the list of opened
  // addresses.
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  QList<QCborValue> micReports;
  std::unique_ptr<app::WebViewScreen> screen;
};

TEST_F(RealPage, LoadsTheStartPageAndDropsTheOverlay) {
  startPage();
  EXPECT_FALSE(state().fields().isLoading);
  EXPECT_TRUE(state().overlay()->isHidden());
  EXPECT_EQ(state().fields().progress, 1.0);
  // The page is on the screen, visible to its own scripts, and holds the
  // keyboard focus.
  QWidget* view = state().webViewWidget();
  EXPECT_TRUE(view->isVisible());
  // Polled, because the frame reaches the X server some time after the log says the page is
  // loaded.
  EXPECT_TRUE(waitUntil([&] { return closeTo(screenColourAt(view), kPageColour); }, 5000))
      << "the window shows " << screenColourAt(view).name().toStdString();
  EXPECT_EQ(js("document.visibilityState").toString(), "visible");
  QWidget* focus = view->window()->focusWidget();
  // Qt WebEngine takes its input in a child widget of the view, so focus on a descendant counts as
  // focus on the page.
  EXPECT_TRUE(focus && (focus == view || view->isAncestorOf(focus)));
  const int start = log.indexOf("LOAD START: https://meet.korvel.ru/");
  const int stop = log.indexOf("LOAD STOP: https://meet.korvel.ru/");
  // indexOf gives -1 for a missing line, which would pass as earlier than anything. With the start
  // known to be present, the two comparisons that follow also prove that the stop and the script
  // line are there.
  ASSERT_GE(start, 0);
  EXPECT_LT(start, stop);
  EXPECT_LT(stop, log.indexOf("WebView Console: Media permissions script injected"));
  EXPECT_EQ(js("navigator.userAgent").toString(),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) "
            "Version/17.0 Safari/605.1.15");
}

TEST_F(RealPage, UnderTheOverlayThePageIsStillDrawnWhileItsWindowIsOnTheScreen) {
  startPage();
  QWidget* view = state().webViewWidget();
  // The page's process learns of a change in visibility a little later than the widget does, hence
  // the wait.
  auto visibility = [&](const char* expected) {
    return waitUntil([&] { return js("document.visibilityState").toString() == QLatin1String(expected); }, 5000);
  };
  // Another load covers the page: its view is hidden, the page itself drawn,
  // so that it is there the moment the overlay goes.
  state().setState([](app::ScreenFields& f) { f.isLoading = true; });
  // Checked without waiting: setState has to have hidden the view by the time it returns.
  ASSERT_TRUE(view->isHidden());
  // A web view that is hidden normally tells its page so. This fails if the page's visibility
  // merely follows the widget's.
  EXPECT_TRUE(visibility("visible"));
  // Sampled on the screen widget and not on the view, which is hidden now. What shows at the
  // centre must be the overlay.
  EXPECT_TRUE(waitUntil([&] { return !closeTo(screenColourAt(screen.get()), kPageColour); }, 5000));
  // The window minimised or gone to the tray: nothing is drawn.
  screen->showMinimized();
  EXPECT_TRUE(visibility("hidden"));
  screen->showNormal();
  EXPECT_TRUE(visibility("visible"));
  screen->hide();
  EXPECT_TRUE(visibility("hidden"));
  screen->show();
  EXPECT_TRUE(visibility("visible"));
  // No load happens here. The same view comes back, and its pixels with it.
  state().setState([](app::ScreenFields& f) { f.isLoading = false; });
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(waitUntil([&] { return closeTo(screenColourAt(view), kPageColour); }, 5000))
      << "the window shows " << screenColourAt(view).name().toStdString();
}

// Page faults of the main thread in the view's first showing: from the drawing
// widget's first resize (its image made and drawn whole) to its show event.
class FirstShowingFaults : public QObject {
 public:
  // Watches the direct children already there, and the view itself for children added later, since
  // the widget that draws may be made at either time. It has to be in place before the view is
  // first shown, or the count has no start.
  explicit FirstShowingFaults(QWidget* view) : view_(view) {
    view->installEventFilter(this);
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->installEventFilter(this);
  }
  // Stays empty until a child has been given a real size and then shown, in that order, and is
  // written once.
  std::optional<long> faults;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ && event->type() == QEvent::ChildAdded) {
      QObject* child = static_cast<QChildEvent*>(event)->child();
      // A child announced by ChildAdded may still be under construction, so nothing is asked of it
      // beyond whether it is a widget.
      if (child->isWidgetType()) child->installEventFilter(this);
    } else if (watched != view_ && event->type() == QEvent::Resize && !started_ &&
               !static_cast<QResizeEvent*>(event)->size().isEmpty()) {
      // The first resize to a non-empty size starts the count. `started_` then being set keeps
      // later resizes from moving the starting point and making the figure too small.
      started_ = minorPageFaultsOfThisThread();
    } else if (watched != view_ && event->type() == QEvent::Show && started_ && !faults) {
      // Both readings are running totals of the thread, so the difference is what the showing
      // cost.
      faults = minorPageFaultsOfThisThread() - *started_;
    }
    // Events are only observed; returning true would keep them from the widget.
    return false;
  }

 private:
  QWidget* view_;
  std::optional<long> started_;
};

TEST_F(RealPage, TheFirstShowingDrawsIntoMemoryMadeReadyDuringTheLoad) {
  // The screen in a window already on the screen, as the program's host shows
  // it; a size no other test uses, so that no such block is free in the heap.
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // With no margins the screen fills the window, so the image has the full 1013 by 707 pixels that
  // the page count below assumes.
  layout->setContentsMargins(0, 0, 0, 0);
  window.resize(1013, 707);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  screen = std::make_unique<app::WebViewScreen>(&window);
  // The window on the stack is the screen's parent and would delete it while `screen` still owned
  // it. Declared after the window, this guard is destroyed before it, also when an ASSERT leaves
  // the test early.
  struct ScreenGoesFirst {
    std::unique_ptr<app::WebViewScreen>& screen;
    ~ScreenGoesFirst() { screen.reset(); }
  } screenGoesFirst{screen};
  layout->addWidget(screen.get());
  // Installed before the wait below runs the event loop, so that the resize and show events
  // delivered during the load pass through it.
  FirstShowingFaults showing(state().webViewWidget());
  ASSERT_TRUE(waitFor("WebView Console: Media permissions script injected", 30000)) << log.join('\n').toStdString();
  QWidget* view = state().webViewWidget();
  EXPECT_TRUE(waitUntil([&] { return closeTo(screenColourAt(view), kPageColour); }, 5000))
      << "the window shows " << screenColourAt(view).name().toStdString();
  ASSERT_TRUE(showing.faults.has_value());
  // Drawn in fresh memory, every page of the image faults (700 here), each a
  // costly trap on a virtual machine.
  const long pages = 1013L * 707 * 4 / sysconf(_SC_PAGESIZE);
  // At four bytes a pixel the image has 1013 * 707 * 4 = 2,864,764 bytes, which is 699 pages of
  // 4096. A twentieth of that is 34, so up to 33 faults pass, enough for unrelated ones but far
  // from a freshly faulted image.
  EXPECT_LT(*showing.faults, pages / 20) << "of " << pages << " pages";
}

TEST_F(RealPage, MicStatusHandlerForwardsOnlyWhatThePageMeans) {
  startPage();
  // `arguments` is JavaScript source for callHandler, and `sent` is what the host must receive, in
  // order.
  struct Case {
    const char* arguments;
    bool resolves;
    QList<QCborValue> sent;
  };
  const QCborValue off(common::host_channel::micStatusArgument(false));
  const QCborValue on(common::host_channel::micStatusArgument(true));
  // The rules behind the table: a `muted` that is missing or null counts as true; without an
  // object as first argument the call resolves and sends nothing; a `muted` of another type
  // rejects; a second argument is ignored.
  const Case cases[] = {
      {"'micStatusHandler', {muted: false}", true, {off}},
      {"'micStatusHandler', {}", true, {on}},
      {"'micStatusHandler', {muted: null}", true, {on}},
      {"'micStatusHandler'", true, {}},
      {"'micStatusHandler', 'muted'", true, {}},
      {"'micStatusHandler', {muted: 'yes'}", false, {}},
      {"'micStatusHandler', {muted: false}, {muted: true}", true, {off}},
  };
  for (const auto& c : cases) {
    micReports.clear();
    const QJsonObject answer = callHandler(QString::fromLatin1(c.arguments));
    EXPECT_EQ(answer.value("resolved").toBool(), c.resolves) << c.arguments;
    if (c.resolves) {
      // A null is demanded, not just no value. JSON.stringify would drop an undefined, and the
      // absent key would read as Undefined, for which isNull() is false.
      EXPECT_TRUE(answer.value("value").isNull()) << c.arguments;
    }
    // Reports travel to the host by messages. Draining first catches a late one, which matters
    // most in the cases that expect none.
    drainEvents();
    EXPECT_EQ(micReports, c.sent) << c.arguments;
  }
}

TEST_F(RealPage, GetFCMTokenAnswersTheCurrentToken) {
  startPage();
  // The page's call made while its document was parsed waited for the bridge and got its answer.
  ASSERT_TRUE(waitUntil([&] { return js("window.received.earlyToken").isObject(); }));
  // The token key must be present and hold null; an object without the key would not compare
  // equal.
  EXPECT_EQ(js("window.received.earlyToken").toObject(), (QJsonObject{{"token", QJsonValue::Null}, {"platform", "macos"}}));
  EXPECT_EQ(callHandler("'getFCMToken'").value("value").toObject(),
            (QJsonObject{{"token", QJsonValue::Null}, {"platform", "macos"}}));
  // Set behind the page's back, with no reload, so the next call has to read the value afresh. Its
  // additional arguments must make no difference.
  app::PushNotificationService::fcmToken = QStringLiteral("tok-1");
  EXPECT_EQ(callHandler("'getFCMToken', 1, 2").value("value").toObject(),
            (QJsonObject{{"token", "tok-1"}, {"platform", "macos"}}));
}

TEST_F(RealPage, NotificationDataArrivesCharacterForCharacter) {
  startPage();
  // Each piece can break data that is pasted into a script: quotes and the backslash end or alter
  // a string, CR LF and U+2028/U+2029 are line ends to JavaScript, the tag could close a script
  // element, and the last two characters take a surrogate pair each in UTF-16.
  const QString awkward = QStringLiteral("it's \\ \"quoted\"\r\n\u2028\u2029</script><script>alert(1)</script> 🎤𝄞");
  // The same text is put at the top level and deeper down, and one key has a quote too, so that
  // keys and nested values are covered as well.
  const QCborMap data{{QStringLiteral("room"), awkward},
                      {QStringLiteral("nested"), QCborMap{{QStringLiteral("k'"), QCborArray{awkward, 42}}}}};
  state().notificationTap(data);
  ASSERT_TRUE(waitUntil([&] { return js("window.received.taps.length").toInt() == 1; }));
  EXPECT_EQ(js("window.received.taps[0]").toObject(), data.toJsonObject());
}

TEST_F(RealPage, AfterEveryLoadTheMediaScriptThenTheToken) {
  // 26 characters, so that the shortening in the log can be seen: the line shows the first 20 and
  // three dots, while the page must get all of them.
  app::PushNotificationService::fcmToken = QStringLiteral("0123456789abcdefghijKLMNOP");
  startPage(/*firebaseReady=*/true);
  ASSERT_TRUE(waitFor("WebView Console: FCM token передан в WebView: 0123456789abcdefghij..."));
  EXPECT_LT(log.indexOf("WebView Console: Media permissions script injected"),
            log.indexOf("WebView Console: FCM token передан в WebView: 0123456789abcdefghij..."));
  // Each entry is a pair of token and platform. Exactly one is expected after one load.
  EXPECT_EQ(js("window.received.tokens").toArray(),
            (QJsonArray{QJsonArray{"0123456789abcdefghijKLMNOP", "macos"}}));
  // A second load: the media script runs again in the new document, then the token.
  log.clear();
  // The reload makes a new document in which nothing injected earlier survives, so both steps have
  // to happen again. The log was cleared, so the waits cannot be met by lines of the first load.
  page()->triggerAction(QWebEnginePage::Reload);
  ASSERT_TRUE(waitFor("WebView Console: FCM token передан в WebView: 0123456789abcdefghij..."));
  EXPECT_LT(log.indexOf("WebView Console: Media permissions script injected"),
            log.indexOf("WebView Console: FCM token передан в WebView: 0123456789abcdefghij..."));
}

TEST_F(RealPage, WithoutPushTheTokenIsNeverSent) {
  // A token is available here, which leaves `firebaseReady` being false as the one thing that can
  // hold it back.
  app::PushNotificationService::fcmToken = QStringLiteral("tok");
  startPage(/*firebaseReady=*/false);
  drainEvents();
  EXPECT_EQ(log.filter("FCM token передан").size(), 0);
  EXPECT_EQ(js("window.received.tokens.length").toInt(), 0);
}

TEST_F(RealPage, AnErrorPageWithContentIsALoadThatStopped) {
  startPage();
  log.clear();
  // An HTTP error that comes with a body still yields a document. It is logged as a stop, gets the
  // media script like any page, and the overlay comes down over it.
  state().fields().webViewController->loadUrl(QUrl("https://meet.korvel.ru/missing"));
  ASSERT_TRUE(waitFor("WebView Console: Media permissions script injected"));
  EXPECT_TRUE(log.contains("LOAD STOP: https://meet.korvel.ru/missing"));
  EXPECT_EQ(log.filter("LOAD ERROR").size(), 0);
  EXPECT_TRUE(state().overlay()->isHidden());
}

TEST_F(RealPage, ALinkOutsideTheServiceGoesToTheOpenerAndThePageStays) {
  startPage();
  log.clear();
  page()->runJavaScript("document.getElementById('foreign').click()");
  ASSERT_TRUE(waitUntil([&] { return !launcher->launched.isEmpty(); }));
  EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl("https://example.org/outside")});
  drainEvents();
  EXPECT_EQ(page()->url(), QUrl("https://meet.korvel.ru/"));
  // Not even a LOAD START is allowed: the navigation must be turned away before it counts as a
  // load.
  EXPECT_EQ(log.filter("LOAD").size(), 0) << log.join('\n').toStdString();
  EXPECT_TRUE(state().overlay()->isHidden());
}

TEST_F(RealPage, NewWindowsNeverOpen) {
  startPage();
  // A user's click on a target=_blank link goes to the opener.
  const QJsonArray at = js("(function(){var r=document.getElementById('blank').getBoundingClientRect();"
                           "return [Math.round(r.left + 5), Math.round(r.top + 5)];})()")
                            .toArray();
  const QPoint link(at.at(0).toInt(), at.at(1).toInt());
  // Synthetic mouse events must go to the widget that takes the engine's input, which is the
  // view's focus proxy and not the view.
  QWidget* target = state().webViewWidget()->focusProxy();
  ASSERT_NE(target, nullptr);
  // Until its first frame reaches the window the engine drops input; a click the page never saw
  // is given again, one the page saw is not, so a second launch would still show.
  js("(function(){window.__pressed=false;"
     "document.addEventListener('mousedown',function(){window.__pressed=true;},true);return 1;})()");
  for (int attempt = 0; attempt < 5 && !js("window.__pressed").toBool(); ++attempt) {
    QTest::mouseClick(target, Qt::LeftButton, {}, link);
    waitUntil([&] { return js("window.__pressed").toBool(); }, 1000);
  }
  ASSERT_TRUE(waitUntil([&] { return !launcher->launched.isEmpty(); }));
  EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl("https://meet.korvel.ru/in-new-window")});
  // A script's window.open is declined and returns null.
  launcher->launched.clear();
  // String() makes the text null out of a null, which sets it apart from undefined and from a
  // window object.
  EXPECT_EQ(js("String(window.open('https://meet.korvel.ru/popup'))").toString(), "null");
  drainEvents();
  EXPECT_TRUE(launcher->launched.isEmpty());
  // The page's own view sits inside the screen and is no top-level widget, so a web view found in
  // this list could only be a newly opened window.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<QWebEngineView*>(w), nullptr);
}

TEST_F(RealPage, CameraAndMicrophoneResolveWithoutAPromptTheScreenNever) {
  startPage();
  // Both requests run at the same time, and each leaves its own key: the number of tracks when
  // granted, a text with the error when refused.
  page()->runJavaScript(
      "window.__media = {};"
      "navigator.mediaDevices.getUserMedia({audio: true, video: true})"
      "  .then(function(s){ window.__media.user = s.getTracks().length; },"
      "        function(e){ window.__media.user = 'error: ' + e; });"
      "navigator.mediaDevices.getDisplayMedia({video: true})"
      "  .then(function(s){ window.__media.display = s.getTracks().length; },"
      "        function(e){ window.__media.display = 'error: ' + e; });");
  // Two keys mean that both Promises have settled, whichever way they went.
  ASSERT_TRUE(waitUntil([&] { return js("window.__media").toObject().size() == 2; }, 15000))
      << QJsonDocument(js("window.__media").toObject()).toJson().toStdString();
  const QJsonObject media = js("window.__media").toObject();
  // One audio and one video track. An error text would read as 0 through toInt() and fail here,
  // with the text printed.
  EXPECT_EQ(media.value("user").toInt(), 2) << media.value("user").toString().toStdString();
  // Showing the screen is asked first (end to end in e2e_sharing): with no window to ask in, it is refused.
  EXPECT_TRUE(media.value("display").toString().startsWith("error: NotAllowedError"))
      << media.value("display").toString().toStdString();
}

TEST_F(RealPage, TheBridgeRefusesPagesOutsideTheService) {
  startPage();
  log.clear();
  // A foreign document in the main frame (the navigation rules would never
  // lead there; it is put there directly).
  page()->setHtml(QStringLiteral("<html><body>foreign</body></html>"), QUrl("https://evil.test/"));
  // Waiting for the bridge object as well as the address makes sure that the calls below are
  // refused by the bridge, and do not fail merely because its script is not there yet.
  ASSERT_TRUE(waitUntil([&] { return page()->url() == QUrl("https://evil.test/") &&
                                     js("typeof window.flutter_inappwebview").toString() == "object"; }, 15000));
  micReports.clear();
  const QJsonObject answer = callHandler("'getFCMToken'");
  EXPECT_FALSE(answer.value("resolved").toBool());
  EXPECT_FALSE(callHandler("'micStatusHandler', {muted: false}").value("resolved").toBool());
  drainEvents();
  EXPECT_TRUE(micReports.isEmpty());
}

}  // namespace

// Loads that end without replacing the page that is shown: the line, and the
// overlay comes down over the page that stayed.
TEST_F(RealPage, LoadsThatNeverReplaceThePageLeaveItUsable) {
  startPage();
  // Each script runs in the page itself, so the relative addresses belong to the service and it is
  // the server's answer that decides how the load ends.
  struct Case {
    const char* what;
    QString script;
  };
  const Case cases[] = {
      {"a script's navigation to smb:", "location.href = 'smb://host/share'"},
      {"a 302 to an outside host", "location.href = '/redirect-outside'"},
      {"a 204 answer", "location.href = '/no-content'"},
      {"a response that becomes a download", "location.href = '/attachment'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    launcher->launched.clear();
    // The result of the wait below is left unused on purpose: a navigation refused at its start
    // logs no error, and that case simply takes the full five seconds.
    page()->runJavaScript(c.script);
    // Either no load at all (refused at its start) or a load that ended with its line.
    waitUntil([&] { return !log.filter("LOAD ERROR: ").isEmpty(); }, 5000);
    drainEvents();
    const int starts = log.filter("LOAD START: ").size();
    // One comparison covers both outcomes: 0 and 0 for a navigation refused at its start, 1 and 1
    // for a load that began and ended with its error line.
    EXPECT_EQ(starts, log.filter("LOAD ERROR: ").size()) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter("LOAD STOP: ").size(), 0);
    EXPECT_FALSE(state().fields().isLoading) << log.join('\n').toStdString();
    EXPECT_TRUE(state().overlay()->isHidden());
    EXPECT_EQ(page()->url(), QUrl("https://meet.korvel.ru/"));
    EXPECT_EQ(js("typeof toggleAudioFromApp").toString(), "function") << "the page's document is still there";
  }
  EXPECT_TRUE(log.filter("smb:").isEmpty()) << "a scheme the view cannot show is refused at its start";
}

TEST_F(RealPage, ARedirectToAnOutsideHostGoesToTheOpener) {
  startPage();
  // The address asked for lies within the service; the outside host appears only in the redirect.
  // It is the redirect's target that the opener must get.
  page()->runJavaScript("location.href = '/redirect-outside'");
  ASSERT_TRUE(waitUntil([&] { return !launcher->launched.isEmpty(); }));
  EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl("https://example.org/redirected")});
}

TEST_F(RealPage, ARealLoadFailureKeepsTheOverlay) {
  startPage();
  log.clear();
  state().fields().webViewController->loadUrl(QUrl("https://refused.korvel.ru/"));
  ASSERT_TRUE(waitUntil([&] { return !log.filter("LOAD ERROR: ").isEmpty(); }, 15000)) << log.join('\n').toStdString();
  drainEvents();
  // The loads that leave the shown page alone also log a LOAD ERROR, but clear `isLoading`. After
  // a failure like this one it stays set, and the overlay with it.
  EXPECT_TRUE(state().fields().isLoading);
  EXPECT_FALSE(state().overlay()->isHidden());
}

TEST_F(RealPage, ALoadAskedForWhileTheFirstIsInFlightIsStartedThenStopped) {
  // A deep link that arrives while the start page is still loading: the
  // engine may fold it into the load in flight, but it is a load of its own.
  TestEnvironment::instance().serverPost("/control/hold-start-page", "{}");
  screen = std::make_unique<app::WebViewScreen>();
  screen->show();
  // With the start page's answer held back, its load can get no further than the start, so the
  // second load is sure to be asked for in mid-flight. Outcomes are kept in variables because an
  // ASSERT here would skip the release below.
  const bool started = waitFor("LOAD START: https://meet.korvel.ru/", 30000);
  if (started) state().fields().webViewController->loadUrl(QUrl("https://meet.korvel.ru/room/7"));
  // The second load has to finish while the first one's answer is still being held.
  const bool stopped = started && waitFor("LOAD STOP: https://meet.korvel.ru/room/7", 30000);
  // The server outlives this test. It is released before the ASSERT, since a start page left on
  // hold would stall the tests that follow.
  TestEnvironment::instance().serverPost("/control/release-start-page", "{}");
  ASSERT_TRUE(stopped) << log.join('\n').toStdString();
  const int start = log.indexOf("LOAD START: https://meet.korvel.ru/room/7");
  EXPECT_GE(start, 0) << log.join('\n').toStdString();
  EXPECT_LT(start, log.indexOf("LOAD STOP: https://meet.korvel.ru/room/7"));
  EXPECT_TRUE(waitFor("WebView Console: Media permissions script injected", 15000));
}

// The page's load handler adds a frame whose answer the server holds: the
// engine reports the load's end only once the frame has loaded, while the
// page is loaded and drawn. It is shown at its load event, and the engine's
// later end is the same load's: nothing is said or run twice, and the loads
// after it, one of them asked for before that end, start and stop as any
// load does.
TEST_F(RealPage, ThePageShowsAtItsLoadEventWhileAFrameOfItsLoadHandlerWaits) {
  startPage();
  TestEnvironment& server = TestEnvironment::instance();
  server.serverPost("/control/hold-answers", "{}");
  // The answers are also released by hand further down. This covers the ways out before that,
  // where a failed ASSERT returns from the test.
  struct Release {
    TestEnvironment& server;
    ~Release() { server.serverPost("/control/release-answers", "{}"); }
  } release{server};
  log.clear();
  const QString held = QStringLiteral("https://meet.korvel.ru/?held-frame=1");
  state().fields().webViewController->loadUrl(QUrl(held));
  ASSERT_TRUE(waitFor("LOAD STOP: " + held, 15000)) << log.join('\n').toStdString();
  // Shows that the stop was logged while the frame was still waiting; without this check the test
  // could pass on an ordinary load.
  EXPECT_FALSE(js("window.heldAnswered === true").toBool()) << "the held frame was answered already";
  EXPECT_TRUE(state().overlay()->isHidden());
  QWidget* view = state().webViewWidget();
  EXPECT_TRUE(waitUntil([&] { return closeTo(screenColourAt(view), kPageColour); }, 5000))
      << "the window shows " << screenColourAt(view).name().toStdString();
  EXPECT_TRUE(waitFor("WebView Console: Media permissions script injected"));

  // A load asked for while the engine still loads the first.
  const QString next = QStringLiteral("https://meet.korvel.ru/room/8");
  state().fields().webViewController->loadUrl(QUrl(next));
  ASSERT_TRUE(waitFor("LOAD STOP: " + next, 15000)) << log.join('\n').toStdString();
  server.serverPost("/control/release-answers", "{}");
  // And one after everything has settled.
  const QString last = QStringLiteral("https://meet.korvel.ru/room/9");
  state().fields().webViewController->loadUrl(QUrl(last));
  ASSERT_TRUE(waitFor("LOAD STOP: " + last, 15000)) << log.join('\n').toStdString();
  drainEvents();
  // None of the three addresses is the beginning of another, so the substring filter counts each
  // load by itself.
  for (const QString& url : {held, next, last}) {
    SCOPED_TRACE(url.toStdString());
    EXPECT_EQ(log.filter("LOAD START: " + url).size(), 1) << log.join('\n').toStdString();
    EXPECT_EQ(log.filter("LOAD STOP: " + url).size(), 1) << log.join('\n').toStdString();
    EXPECT_LT(log.indexOf("LOAD START: " + url), log.indexOf("LOAD STOP: " + url));
  }
  EXPECT_EQ(log.filter("LOAD ERROR").size(), 0) << log.join('\n').toStdString();
  // One run for each of the three loads. A fourth would mean that the late end of the held load
  // was taken for a new one.
  EXPECT_TRUE(waitUntil([&] { return log.filter("WebView Console: Media permissions script injected").size() == 3; }))
      << log.join('\n').toStdString();
  EXPECT_FALSE(state().fields().isLoading);
  EXPECT_TRUE(state().overlay()->isHidden());
}

TEST_F(RealPage, AFirstLoadThatShowsNothingKeepsTheOverlay) {
  // Arranged before the screen exists, because the screen loads the start page on its own.
  // startPage() cannot be used here, as the line it waits for does not come.
  TestEnvironment::instance().serverPost("/control/start-page-no-content", "{}");
  screen = std::make_unique<app::WebViewScreen>();
  screen->show();
  ASSERT_TRUE(waitUntil([&] { return !log.filter("LOAD ERROR: ").isEmpty(); }, 15000)) << log.join('\n').toStdString();
  drainEvents();
  // The same empty answer takes the overlay down when a page is already shown. Here there is no
  // page under it, so it stays and the view remains hidden.
  EXPECT_TRUE(state().fields().isLoading);
  EXPECT_FALSE(state().overlay()->isHidden());
  EXPECT_TRUE(state().webViewWidget()->isHidden());
}

TEST_F(RealPage, AKilledRendererIsReloadedAndAChordMeanwhileDoesNotHang) {
  startPage();
  EXPECT_EQ(js("window.received.toggles").toInt(), 0);
  log.clear();
  const qint64 pid = page()->renderProcessPid();
  // kill() with a pid of 0 would signal this process's own group, so the number is checked before
  // it is used.
  ASSERT_GT(pid, 0);
  ::kill(pid_t(pid), SIGKILL);
  ASSERT_TRUE(waitUntil([&] { return !log.filter("Page renderer killed").isEmpty(); }, 10000))
      << log.join('\n').toStdString();
  // The chord while the renderer is gone: its evaluation ends, it does not wait for good.
  bool answered = false;
  // Sent from the host's side, as a hotkey would be. Only the arrival of some reply is checked,
  // not what it says.
  engine.hostEnd().send(QString::fromLatin1(common::host_channel::kName),
                        engine::codec::encodeMethodCall(
                            {common::host_channel::kOnHotkey, common::host_channel::hotkeyArgument()}),
                        [&](std::optional<QByteArray>) { answered = true; });
  ASSERT_TRUE(waitUntil([&] { return answered; }, 10000));
  // Nothing in the test asks for a reload, so this line can only come from the screen's own
  // recovery.
  ASSERT_TRUE(waitFor("WebView Console: Media permissions script injected", 30000)) << log.join('\n').toStdString();
  EXPECT_TRUE(log.contains("LOAD STOP: https://meet.korvel.ru/"));
  EXPECT_TRUE(state().overlay()->isHidden());
  // The page works again: a chord reaches it.
  answered = false;
  engine.hostEnd().send(QString::fromLatin1(common::host_channel::kName),
                        engine::codec::encodeMethodCall(
                            {common::host_channel::kOnHotkey, common::host_channel::hotkeyArgument()}),
                        [&](std::optional<QByteArray>) { answered = true; });
  ASSERT_TRUE(waitUntil([&] { return answered; }, 10000));
  // The count belongs to the reloaded document. At least one is asked for, not exactly one, which
  // leaves open whether the earlier chord also reached the page.
  EXPECT_TRUE(waitUntil([&] { return js("window.received.toggles").toInt() >= 1; }));
}

// What the page may and may not do.
class PageTrust : public RealPage {
 protected:
  // Asks the server afresh at each call, so two calls can be compared to see what arrived in
  // between. An answer that is not a JSON array gives an empty list.
  QStringList serverRequests() {
    QStringList paths;
    for (const QJsonValue& v : QJsonDocument::fromJson(TestEnvironment::instance().serverGet("/control/requests")).array())
      paths.append(v.toString());
    return paths;
  }
  void load(const QString& url) {
    // Without this the script line left by the page before would end the wait at once.
    log.clear();
    state().fields().webViewController->loadUrl(QUrl(url));
    ASSERT_TRUE(waitFor("WebView Console: Media permissions script injected", 15000)) << log.join('\n').toStdString();
  }
};

TEST_F(PageTrust, InsecureScriptsFramesAndFetchesNeverRunInAServicePage) {
  startPage();
  load("https://meet.korvel.ru/mixed.html");
  // The page's fetch settles on its own time; its field reads pending until then, and the other
  // results are read only afterwards.
  ASSERT_TRUE(waitUntil([&] { return js("window.loaded.fetch").toString() != "pending"; }));
  const QJsonObject loaded = js("window.loaded").toObject();
  EXPECT_TRUE(loaded.value("secureScript").toBool()) << "the page's own https script runs";
  EXPECT_FALSE(loaded.value("insecureScript").toBool());
  EXPECT_EQ(loaded.value("fetch").toString(), "blocked");
  drainEvents();
  EXPECT_TRUE(serverRequests().filter("http:").isEmpty()) << serverRequests().join(' ').toStdString();
  // The plain-http listener itself answers: the page's requests were blocked, not lost.
  QProcess probe;
  // The probe is a separate process that goes straight to the loopback port, so none of the
  // engine's blocking applies to it.
  probe.start("python3", {"-c", "import sys,urllib.request;urllib.request.urlopen(sys.argv[1]).read()",
                          QStringLiteral("http://127.0.0.1:%1/insecure.js").arg(TestEnvironment::instance().httpPort())});
  ASSERT_TRUE(probe.waitForFinished(10000));
  EXPECT_EQ(probe.exitCode(), 0);
  // Exactly the probe's own request. It also shows that plain requests are recorded with this
  // prefix, so the empty list above meant something.
  EXPECT_EQ(serverRequests().filter("http:").size(), 1);
}

TEST_F(PageTrust, AFrameWithAnOpaqueOriginGetsNoMicrophoneWhileThePageDoes) {
  startPage();
  log.clear();
  // The sandboxed frame cannot reach into its parent's globals, so it reports by postMessage and
  // the page's listener stores the text. `__frame` starts as null, which is not a string, so the
  // wait ends only on a real report.
  page()->runJavaScript(
      "window.__frame = null;"
      "window.addEventListener('message', function(e) { window.__frame = String(e.data); });"
      "var f = document.createElement('iframe');"
      "f.setAttribute('allow', 'camera; microphone');"
      "f.setAttribute('sandbox', 'allow-scripts');"  // an opaque origin, in a secure context
      "f.srcdoc = '<script>navigator.mediaDevices.getUserMedia({audio: true}).then("
      "function(){ parent.postMessage(\"granted\", \"*\"); },"
      "function(e){ parent.postMessage(\"denied \" + e.name, \"*\"); });</scr' + 'ipt>';"
      "document.body.appendChild(f);");
  ASSERT_TRUE(waitUntil([&] { return js("window.__frame").isString(); }, 15000)) << log.join(QChar(10)).toStdString();
  // The engine refuses an opaque origin before it asks the program.
  EXPECT_TRUE(js("window.__frame").toString().startsWith("denied")) << js("window.__frame").toString().toStdString();
  // The service page's own request is granted.
  page()->runJavaScript(
      "window.__own = null; navigator.mediaDevices.getUserMedia({audio: true}).then("
      "function(){ window.__own = 'granted'; }, function(e){ window.__own = 'denied ' + e.name; });");
  ASSERT_TRUE(waitUntil([&] { return js("window.__own").isString(); }, 15000));
  EXPECT_EQ(js("window.__own").toString(), "granted");
}

TEST_F(PageTrust, AForeignDocumentAskingForTheMicrophoneIsDeniedAndLogged) {
  startPage();
  log.clear();
  // The navigation rules never lead there; the document is put there directly.
  page()->setHtml(QStringLiteral("<html><body>foreign</body></html>"), QUrl("https://evil.test/"));
  ASSERT_TRUE(waitUntil([&] { return page()->url() == QUrl("https://evil.test/"); }, 15000));
  // Uses the browser's own interface and not the bridge, so the refusal tested here is that of the
  // permission request.
  page()->runJavaScript(
      "window.__asked = null; navigator.mediaDevices.getUserMedia({audio: true}).then("
      "function(){ window.__asked = 'granted'; }, function(e){ window.__asked = 'denied ' + e.name; });");
  ASSERT_TRUE(waitUntil([&] { return js("window.__asked").isString(); }, 15000));
  EXPECT_TRUE(js("window.__asked").toString().startsWith("denied"));
  // The refusal must leave a line that names the device, the origin and the reason.
  EXPECT_TRUE(log.contains("Denied microphone to https://evil.test/: not a page of the service"))
      << log.join('\n').toStdString();
}

TEST_F(PageTrust, AForeignFrameLoadingOpensNothing) {
  startPage();
  log.clear();
  page()->runJavaScript(
      "var f = document.createElement('iframe'); f.src = 'https://example.org/embedded'; document.body.appendChild(f);"
      "var g = document.createElement('iframe'); g.src = 'http://example.org/plain'; document.body.appendChild(g);");
  // A fixed wait, because no event marks that nothing happened. It gives both frames time to load
  // and any wrongly opened link time to show.
  QTest::qWait(1500);
  EXPECT_TRUE(launcher->launched.isEmpty());
  // Loads of frames inside the page must not be reported as loads of the page.
  EXPECT_TRUE(log.filter("LOAD").isEmpty()) << log.join('\n').toStdString();
  EXPECT_EQ(page()->url(), QUrl("https://meet.korvel.ru/"));
}

TEST_F(PageTrust, FourScriptNavigationsOutsideWithinASecondOpenThree) {
  startPage();
  log.clear();
  // The jumps come at about 150, 300, 450 and 600 ms, all within one second. The first three reach
  // the opener and the fourth must leave the log line that is waited for.
  page()->runJavaScript(
      "var n = 0; var t = setInterval(function() {"
      "  location.href = 'https://example.org/jump' + n; if (++n == 4) clearInterval(t); }, 150);");
  ASSERT_TRUE(waitUntil([&] { return !log.filter("Blocked opening a link: the page opened 3").isEmpty(); }, 10000))
      << log.join('\n').toStdString();
  drainEvents();
  EXPECT_EQ(launcher->launched.size(), 3);
}

TEST_F(PageTrust, TenDownloadLinksWithinASecondOpenThree) {
  startPage();
  log.clear();
  // Ten clicks 80 ms apart take about 800 ms. Three are opened and each of the other seven has its
  // own log line, so a count of seven says that all ten have been dealt with.
  page()->runJavaScript(
      "var n = 0; var t = setInterval(function() {"
      "  var a = document.createElement('a'); a.href = '/files/report' + n + '.pdf'; a.download = '';"
      "  document.body.appendChild(a); a.click(); if (++n == 10) clearInterval(t); }, 80);");
  ASSERT_TRUE(waitUntil([&] { return log.filter("Blocked opening a link: the page opened 3").size() == 7; }, 15000))
      << log.join('\n').toStdString();
  drainEvents();
  EXPECT_EQ(launcher->launched.size(), 3);
}

TEST_F(PageTrust, ARedirectLoopThroughPlainHttpEnds) {
  startPage();
  log.clear();
  state().fields().webViewController->loadUrl(QUrl("https://meet.korvel.ru/loop"));
  ASSERT_TRUE(waitUntil([&] { return !log.filter("Not loading the https form again").isEmpty(); }, 15000))
      << log.join('\n').toStdString();
  // The quotes are part of the text searched for, so a longer path that merely begins the same way
  // is not counted.
  const auto requests = [] {
    return QString::fromUtf8(TestEnvironment::instance().serverGet("/control/requests")).count("\"/loop\"");
  };
  const int seen = requests();
  EXPECT_LE(seen, 4);
  QTest::qWait(2000);  // a loop would have asked about 20 more times by now
  // The count after the pause must equal the one before it: the chain has ended, not just slowed
  // down.
  EXPECT_EQ(requests(), seen);
  // As after any failed load: the page that was shown stays, without the overlay.
  EXPECT_FALSE(log.filter("LOAD ERROR: ").isEmpty());
  EXPECT_FALSE(state().fields().isLoading);
  EXPECT_TRUE(waitUntil([&] { return closeTo(screenColourAt(state().webViewWidget()), kPageColour); }, 5000));
}

TEST_F(PageTrust, PlainHttpOfTheServiceIsShownAsHttps) {
  startPage();
  log.clear();
  state().fields().webViewController->loadUrl(QUrl("http://meet.korvel.ru/x"));
  ASSERT_TRUE(waitFor("LOAD STOP: https://meet.korvel.ru/x", 15000)) << log.join('\n').toStdString();
  EXPECT_EQ(page()->url(), QUrl("https://meet.korvel.ru/x"));
  // The address is changed before anything is logged, so its plain form must appear in no line,
  // not even in a LOAD START.
  EXPECT_TRUE(log.filter("http://").isEmpty()) << log.join('\n').toStdString();
  EXPECT_TRUE(launcher->launched.isEmpty());
}

TEST_F(PageTrust, AFileNavigationShowsNothing) {
  startPage();
  log.clear();
  // Tried by both routes, first from the page's script and then through the program's own
  // controller. Each is followed by a fixed wait, as a refusal logs no LOAD line to wait for.
  page()->runJavaScript("location.href = 'file:///etc/hostname'");
  QTest::qWait(1000);
  state().fields().webViewController->loadUrl(QUrl("file:///etc/hostname"));
  QTest::qWait(1000);
  EXPECT_EQ(page()->url(), QUrl("https://meet.korvel.ru/"));
  EXPECT_TRUE(log.filter("LOAD").isEmpty()) << log.join('\n').toStdString();
  EXPECT_TRUE(launcher->launched.isEmpty());
  // The address alone would not show a document that had been swapped; the page's own function
  // still being defined does.
  EXPECT_EQ(js("typeof toggleAudioFromApp").toString(), "function");
}
