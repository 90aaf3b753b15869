// The UI layer's start-up and the meeting screen's life cycle.
#include "app/app_context.h"
#include "app/app_main.h"
#include "app/loading_overlay.h"
#include "app/log.h"
#include "app/meet_app.h"
#include "app/webview_screen.h"
#include "app/loading_overlay.h"
#include "app/webview_screen_state.h"
#include "common/host_channel.h"
#include "korvel/config.h"
#include "plugins/push/push_messaging.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_push.h"
#include "tests/support/manual_clock.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <QAccessible>

#include <cmath>

using testing_support::drainEvents;
using testing_support::FakeEngine;
using testing_support::FakePush;
using testing_support::ManualClock;

namespace {

TEST(LoadingOverlay, TextAndModeFollowTheProgress) {
  struct Case {
    double progress;
    const char* text;
    bool determinate;
  };
  // 0.999 gives 99%, so the percentage is cut down, not rounded, and 100% appears only at 1. Zero
  // and NaN both read 0% and spin, as neither is a usable fraction.
  const Case cases[] = {
      {0, "Загрузка... 0%", false},     {0.37, "Загрузка... 37%", true}, {0.5, "Загрузка... 50%", true},
      {1, "Загрузка... 100%", true},    {0.999, "Загрузка... 99%", true}, {std::nan(""), "Загрузка... 0%", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::loadingText(c.progress), QString::fromUtf8(c.text)) << c.progress;
    EXPECT_EQ(app::isDeterminate(c.progress), c.determinate) << c.progress;
    // A new overlay for each case, so the ring's mode comes from this value alone and not from the
    // one before.
    app::LoadingOverlay overlay;
    overlay.setProgress(c.progress);
    EXPECT_EQ(overlay.text(), QString::fromUtf8(c.text));
    EXPECT_EQ(overlay.ring()->spinning(), !c.determinate);
  }
}

TEST(LoadingOverlay, AScreenReaderReadsAProgressBarWithTheLoadsValueAndText) {
  app::LoadingOverlay overlay;
  // The accessibility query takes a non-const object while the overlay hands out a const ring,
  // hence the cast.
  QAccessibleInterface* ring = QAccessible::queryAccessibleInterface(const_cast<app::ProgressRing*>(overlay.ring()));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->role(), QAccessible::ProgressBar);
  ASSERT_NE(ring->valueInterface(), nullptr);
  EXPECT_EQ(ring->valueInterface()->maximumValue().toInt(), 100);
  for (double progress : {0.0, 0.425, 1.0}) {
    overlay.setProgress(progress);
    // 0.425 becomes 42: the value a screen reader gets is cut down in the same way as the text.
    EXPECT_EQ(ring->valueInterface()->currentValue().toInt(), int(progress * 100)) << progress;
    EXPECT_EQ(ring->text(QAccessible::Name), app::loadingText(progress)) << progress;
  }
  // (Its value-changed events reach a screen reader: tests/e2e/test_accessibility.py.)
}

// The UI layer started on a fake engine, with every line and wait journalled.
struct UiLayer {
  // Declared first so that it is destroyed last: the clock and the push fake hold pointers to it.
  QStringList journal;
  FakeEngine engine;
  ManualClock clock{&journal};
  // Stays null until the app reports its root, so tests drain events and check it before use. The
  // destructor deletes it.
  app::MeetApp* root = nullptr;
  bool firebaseReadyAtScreen = false;

  explicit UiLayer(bool pushWorks) {
    app::setLogSink([this](const QString& line) { journal.append(line); });
    // The context is shared by the whole process, so what an earlier test left, such as the push
    // flag, is cleared first. The clock is set afterwards because this assignment would wipe it.
    app::AppContext::current() = {};
    app::AppContext::current().clock = &clock;
    engine.publish<plugins::PushMessaging>(std::make_shared<FakePush>(&journal, pushWorks));
    // The host end answers readiness like the host does, and journals it.
    engine.hostEnd().setMessageHandler(QString::fromLatin1(common::host_channel::kName),
                                       [this](const QByteArray& m, auto respond) {
                                         // Journalled before the reply, so the call's line comes
                                         // ahead of anything the app does on receiving the answer.
                                         journal.append("host got " + engine::codec::decodeMethodCall(m).value->method);
                                         respond(engine::codec::encodeResult(engine::MethodResult::success()));
                                       });
    // Comes last: the sink, the clock, the push service and the host's handler must be ready
    // before the app starts.
    app::main(engine, [this](app::MeetApp* shown) {
      root = shown;
      journal.append(QStringLiteral("root shown"));
    });
  }
  ~UiLayer() {
    // The root goes first, then the clock moves far past the two-second wait, so suspended
    // activities finish while the clock and the journal still exist.
    delete root;
    // Let every activity still waiting run to its end.
    clock.advance(std::chrono::hours(1));
    drainEvents();
    // Removed last, since the finishing activities may still log; the sink captures this object
    // and must not outlive it.
    app::setLogSink({});
  }
};

TEST(UiStartup, PushLineComesBeforeTheScreenAndTheScreenSeesTheFlag) {
  UiLayer ui(/*pushWorks=*/true);
  drainEvents();
  ASSERT_NE(ui.root, nullptr);
  EXPECT_TRUE(app::AppContext::current().firebaseReady);
  const int pushLine = ui.journal.indexOf("Firebase инициализирован");
  ASSERT_GE(pushLine, 0);
  // The screen's first activity line comes after the push line.
  const int screenLine = ui.journal.indexOf(QRegularExpression("Ошибка запроса разрешений.*"));
  // No permission service is published here, so the screen's first step shows up as this error
  // line.
  ASSERT_GE(screenLine, 0);
  EXPECT_LT(pushLine, screenLine);
  EXPECT_EQ(ui.journal.filter("Ошибка инициализации Firebase").size(), 0);
  EXPECT_EQ(ui.root->windowTitle(), "Korvel Meet");
}

TEST(UiStartup, FailedPushInitialisationIsOneLineAndTheScreenStillShows) {
  UiLayer ui(/*pushWorks=*/false);
  drainEvents();
  ASSERT_NE(ui.root, nullptr);
  EXPECT_FALSE(app::AppContext::current().firebaseReady);
  EXPECT_EQ(ui.journal.filter("Firebase инициализирован").size(), 0);
  // Unlike indexOf, filter also accepts a match inside a line, so the anchor keeps it to lines
  // that begin this way.
  const QStringList failures = ui.journal.filter(QRegularExpression("^Ошибка инициализации Firebase: "));
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures.first(), "Ошибка инициализации Firebase: no push service here");
  // A failed push start must not stop start-up: the meeting screen is still built.
  EXPECT_NE(ui.root->home(), nullptr);
}

TEST(MeetingScreen, StartsItsActivitiesInOrderAndAnnouncesReadiness) {
  UiLayer ui(/*pushWorks=*/false);
  drainEvents();
  const QStringList screen =
      ui.journal.mid(ui.journal.indexOf(QRegularExpression("Ошибка инициализации Firebase.*")) + 1);
  // Deep links first (readiness reaches the host on a later turn), then the
  // permission request, then the update check's two-second wait.
  EXPECT_EQ(screen, QStringList({"Ошибка запроса разрешений: no run-time permission service is registered",
                                 "clock.wait 2000", "root shown", "host got flutterReady"}));
}

TEST(MeetingScreen, WithPushThePushServiceStartsThirdOfFour) {
  UiLayer ui(/*pushWorks=*/true);
  drainEvents();
  const QStringList screen = ui.journal.mid(ui.journal.indexOf("Firebase инициализирован") + 1);
  // Guards the indexing below, which would otherwise read past the end of a short journal.
  ASSERT_GE(screen.size(), 4);
  EXPECT_EQ(screen[0], "Ошибка запроса разрешений: no run-time permission service is registered");
  EXPECT_EQ(screen[1], "push.setBackgroundMessageHandler");
  EXPECT_EQ(screen[2], "push.requestPermission");
  EXPECT_TRUE(screen.contains("clock.wait 2000"));
  // Only the order is fixed, not the exact place, so further push lines may come between the two.
  EXPECT_LT(screen.indexOf("push.requestPermission"), screen.indexOf("clock.wait 2000"));
}

TEST(MeetingScreen, FirstFrameShowsTheSpinningOverlayAtZero) {
  UiLayer ui(false);
  drainEvents();
  app::WebViewScreenState& state = ui.root->home()->state();
  EXPECT_TRUE(state.fields().isLoading);
  EXPECT_EQ(state.fields().progress, 0);
  EXPECT_FALSE(state.fields().pendingUrl.has_value());
  EXPECT_EQ(state.fields().webViewController, nullptr);
  ASSERT_NE(state.overlay(), nullptr);
  // isHidden() reads the widget's own hidden flag, so the check holds even when the window itself
  // has not been shown.
  EXPECT_FALSE(state.overlay()->isHidden());
  EXPECT_EQ(state.overlay()->text(), "Загрузка... 0%");
  EXPECT_TRUE(state.overlay()->ring()->spinning());
  // The opaque overlay hides the page rather than being drawn over it.
  EXPECT_TRUE(state.webViewWidget()->isHidden());
}

TEST(MeetingScreen, RebuildsMoveTheOverlayButNeverRecreateThePage) {
  UiLayer ui(false);
  drainEvents();
  app::WebViewScreenState& state = ui.root->home()->state();
  QWidget* page = state.webViewWidget();
  // Taken as a baseline because start-up has already built the screen more than once.
  const int builds = state.buildCount();
  state.setState([](app::ScreenFields& f) { f.progress = 0.5; });
  // Read without draining events: setState() must have rebuilt the screen by the time it returns.
  EXPECT_EQ(state.overlay()->text(), "Загрузка... 50%");
  state.setState([](app::ScreenFields& f) { f.isLoading = false; });
  EXPECT_TRUE(state.overlay()->isHidden());
  EXPECT_FALSE(page->isHidden());
  // A second load shows the last fraction until new progress arrives.
  state.pageEvents().onLoadStart(QUrl("https://meet.korvel.ru/second"));
  EXPECT_FALSE(state.overlay()->isHidden());
  EXPECT_TRUE(page->isHidden());
  EXPECT_EQ(state.overlay()->text(), "Загрузка... 50%");
  EXPECT_EQ(state.webViewWidget(), page);
  // Three rebuilds: one for each setState() call and one for onLoadStart().
  EXPECT_EQ(state.buildCount(), builds + 3);
}

TEST(MeetingScreen, TheOverlayReachesItsEndAsTheLoadStopsBeforeTheLastProgressReport) {
  UiLayer ui(false);
  drainEvents();
  app::WebViewScreenState& state = ui.root->home()->state();
  state.setState([](app::ScreenFields& f) { f.progress = 0.7; });
  QAccessibleInterface* ring =
      QAccessible::queryAccessibleInterface(const_cast<app::ProgressRing*>(state.overlay()->ring()));
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->valueInterface()->currentValue().toInt(), 70);
  // Loading ends while the fraction is still 0.7. The ring must nevertheless read 100, or a screen
  // reader would be left with a load that stopped at 70.
  state.setState([](app::ScreenFields& f) { f.isLoading = false; });
  EXPECT_TRUE(state.overlay()->isHidden());
  EXPECT_EQ(ring->valueInterface()->currentValue().toInt(), 100);
  // The screen's own fraction stays what the engine reported: the next load starts from it.
  EXPECT_EQ(state.fields().progress, 0.7);
  state.pageEvents().onLoadStart(QUrl("https://meet.korvel.ru/second"));
  EXPECT_EQ(state.overlay()->text(), "Загрузка... 70%");
}

TEST(MeetingScreen, TheOverlayHoldsTheFocusWhileItCoversThePageAndGivesItBack) {
  UiLayer ui(false);
  ui.root->window()->show();
  drainEvents();
  app::WebViewScreenState& state = ui.root->home()->state();
  QWidget* page = state.webViewWidget();
  // Asks the window for its focus widget, not the application, so the answer does not depend on
  // the window being the active one.
  auto focusIsOnTheRing = [&] { return page->window()->focusWidget() == state.overlay()->ring(); };
  EXPECT_TRUE(focusIsOnTheRing()) << "the first load, taken when the window shows";
  state.setState([](app::ScreenFields& f) { f.isLoading = false; });
  EXPECT_EQ(page->window()->focusWidget(), page) << "back to the page when it shows";
  state.pageEvents().onLoadStart(QUrl("https://meet.korvel.ru/second"));
  EXPECT_TRUE(focusIsOnTheRing());
  state.setState([](app::ScreenFields& f) { f.isLoading = false; });
  EXPECT_EQ(page->window()->focusWidget(), page);
  // A widget over the screen that has the focus (a dialog's button) keeps it through a load.
  QPushButton button("over the screen", ui.root);
  button.show();
  button.setFocus();
  state.pageEvents().onLoadStart(QUrl("https://meet.korvel.ru/third"));
  EXPECT_EQ(page->window()->focusWidget(), &button);
  state.setState([](app::ScreenFields& f) { f.isLoading = false; });
  // The page gets the focus back only if the ring had taken it, so the end of the load leaves the
  // button alone.
  EXPECT_EQ(page->window()->focusWidget(), &button);
}

TEST(MeetingScreen, MissingPermissionServiceGivesOneLineAndOneRebuild) {
  UiLayer ui(false);
  drainEvents();
  EXPECT_EQ(ui.journal.filter(QRegularExpression("^Ошибка запроса разрешений: ")).size(), 1);
  // The first build plus the permission step's rebuild.
  EXPECT_EQ(ui.root->home()->state().buildCount(), 2);
}

}  // namespace
