// The question before the page may show the screen, driven as a person would
// with the keyboard and the mouse, offscreen; and what the meeting screen does
// with the page's requests and captures.
#include "app/meet_app.h"
#include "app/texts.h"
#include "app/webview_screen.h"
#include "app/widgets/screen_share_dialog.h"
#include "common/host_channel.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_web_view.h"
#include "tests/support/qt_printers.h"
#include "tests/support/ui_test_context.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using plugins::DisplaySource;
using namespace testing_support;
namespace host_channel = common::host_channel;

namespace {

// A request as the web view gives it: answered at most once.
class Request : public plugins::DisplayCaptureRequest {
 public:
  explicit Request(QList<DisplaySource> sources) : list(std::move(sources)) {}
  QList<DisplaySource> sources() const override { return list; }
  // Each answer is appended, not overwritten, so the tests can compare the whole list: {0} means
  // one answer that chose the first source, while a second answer would show up as an extra
  // element.
  void choose(int index) override { answers.append(index); }
  void refuse() override { answers.append(-1); }
  QList<DisplaySource> list;
  QList<int> answers;  // -1: refused
};

// A single source with an empty name stands for the whole desktop, so the dialog has nothing to
// list and must supply the wording itself.
const QList<DisplaySource> kWholeDesktop{{false, QString(), QImage()}};
// The mix covers three cases: a screen with an English name that gets translated, a window with no
// thumbnail, and a window whose title looks like markup and must be shown literally.
QList<DisplaySource> screenAndWindows() {
  QImage thumbnail(320, 200, QImage::Format_RGB32);
  thumbnail.fill(Qt::green);
  return {{false, "Entire screen", thumbnail}, {true, "Terminal", {}}, {true, "<b>Notes</b>", thumbnail}};
}

class ScreenShare : public ::testing::Test, protected UiTestContext {
 public:
  void SetUp() override {
    // The factory and the host's handler are in place before the app is built, so nothing it asks
    // for at start-up finds them absent.
    engine.publish<plugins::WebViewFactory>(webView);
    host.setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodChannel::Reply& reply) {
      hostCalls.append(call);
      // Each call gets a success reply after it is recorded, so app code that waits for the host
      // is not left hanging.
      reply(engine::MethodResult::success());
    });
    frame = std::make_unique<app::MeetApp>();
    frame->resize(1000, 700);
    frame->show();
    drainEvents();
    // Start-up lines are dropped here, so a log check in a test can match only what that test
    // caused.
    log.clear();
  }
  // The window goes before the fixture is destroyed, while the fake web view, the host channel and
  // the test context still exist.
  void TearDown() override { frame.reset(); }

  // Raises the request through the handler the app gave the fake view, then drains so the dialog
  // can appear. The returned pointer keeps the request alive, so its answers can be read after the
  // dialog has let go of it.
  std::shared_ptr<Request> ask(QList<DisplaySource> sources) {
    auto request = std::make_shared<Request>(std::move(sources));
    webView->events.onDisplayCaptureRequested(request);
    drainEvents();
    return request;
  }
  // Looked up afresh on every use, because each request brings its own dialog; null when there is
  // none.
  app::ScreenShareDialog* dialog() { return frame->findChild<app::ScreenShareDialog*>(); }
  QString text(const char* name) {
    auto* label = dialog() ? dialog()->findChild<QLabel*>(name) : nullptr;
    // The marker tells a missing dialog or label apart from a label whose text is empty.
    return label ? label->text() : QStringLiteral("(absent)");
  }
  QStringList buttons() {
    QStringList titles;
    for (auto* b : dialog()->findChildren<QPushButton*>()) titles.append(b->text());
    return titles;
  }
  // Needs an open dialog. A dialog without the source list gives an empty result, since the loop
  // condition checks the pointer first.
  QStringList rows() {
    QStringList names;
    auto* list = dialog()->findChild<QListWidget*>("shareSources");
    for (int i = 0; list && i < list->count(); ++i) names.append(list->item(i)->text());
    return names;
  }
  void key(Qt::Key k) {
    // The key goes to whichever widget has the focus, not to a chosen one, so these tests also
    // depend on the dialog placing the focus correctly.
    QTest::keyClick(QApplication::focusWidget(), k);
    drainEvents();
  }
  bool dialogShown() { return dialog() && dialog()->isShown(); }
  // Picks the sharing updates out of all recorded host calls and keeps their order, so a capture
  // that starts and then ends reads as {true, false}.
  QList<bool> sharingReports() {
    QList<bool> reports;
    for (const auto& call : hostCalls)
      if (call.method == host_channel::kUpdateScreenShareStatus)
        reports.append(call.argument.toMap().value(host_channel::kSharing).toBool());
    return reports;
  }

  std::shared_ptr<FakeWebViewFactory> webView = std::make_shared<FakeWebViewFactory>();
  // The test plays the host: this channel sits on the engine's host end, both receiving the app's
  // calls and invoking methods on it.
  engine::MethodChannel host{engine.hostEnd(), QString::fromLatin1(host_channel::kName)};
  QList<engine::MethodCall> hostCalls;
  std::unique_ptr<app::MeetApp> frame;
};

TEST_F(ScreenShare, TheWholeDesktopIsNamedAndShownWithEnter) {
  // Remembered so the last check can prove that closing the dialog returns the focus to where it
  // was.
  QWidget* before = QApplication::focusWidget();
  auto request = ask(kWholeDesktop);
  ASSERT_TRUE(dialogShown());
  EXPECT_EQ(text("shareTitle"), "Показ экрана");
  EXPECT_EQ(text("sharePrompt"), "Участники встречи увидят весь экран: все мониторы и всё, что на них открыто.");
  EXPECT_EQ(buttons(), QStringList({"Отмена", "Показать"}));
  EXPECT_EQ(request->answers, QList<int>{}) << "nothing is answered before the person";
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "shareButton");
  EXPECT_TRUE(log.contains("Screen sharing asked by the page: waiting for the person's choice"));
  key(Qt::Key_Return);
  EXPECT_EQ(request->answers, QList<int>{0});
  EXPECT_FALSE(dialogShown());
  EXPECT_TRUE(log.contains("Screen sharing: the person chose Весь экран"));
  EXPECT_EQ(QApplication::focusWidget(), before);
}

TEST_F(ScreenShare, EveryWayOutWithoutAChoiceRefusesOnce) {
  const std::pair<const char*, std::function<void(ScreenShare&)>> ways[] = {
      {"Escape", [](ScreenShare& t) { t.key(Qt::Key_Escape); }},
      {"Cancel", [](ScreenShare& t) {
         for (auto* b : t.dialog()->findChildren<QPushButton*>())
           if (b->text() == "Отмена") QTest::mouseClick(b, Qt::LeftButton);
         drainEvents();
       }},
      {"Enter on Cancel", [](ScreenShare& t) {
         t.key(Qt::Key_Tab);  // from Show round to Cancel
         t.key(Qt::Key_Return);
       }},
      {"a click outside", [](ScreenShare& t) {
         // The point lies in the barrier's top left corner, away from the dialog.
         QTest::mouseClick(t.frame->findChild<QWidget*>("modalBarrier"), Qt::LeftButton, {}, QPoint(5, 5));
         drainEvents();
       }},
  };
  for (const auto& [name, leave] : ways) {
    SCOPED_TRACE(name);
    // Without this, the refusal line logged by an earlier way out would satisfy the check for a
    // later one.
    log.clear();
    auto request = ask(kWholeDesktop);
    ASSERT_TRUE(dialogShown());
    leave(*this);
    drainEvents();
    // A way out that refused twice, say once for the key and once for the closing, would give {-1,
    // -1} and fail here.
    EXPECT_EQ(request->answers, QList<int>{-1});
    EXPECT_FALSE(dialogShown());
    EXPECT_TRUE(log.contains("Screen sharing: the person refused"));
  }
}

TEST_F(ScreenShare, ScreensAndWindowsAreListedAndChosenWithArrowsAndEnter) {
  auto request = ask(screenAndWindows());
  EXPECT_EQ(text("sharePrompt"), "Выберите, что увидят участники встречи:");
  // The engine's English screen name in the program's words; a title as written, never markup.
  EXPECT_EQ(rows(), QStringList({"Весь экран", "Terminal", "<b>Notes</b>"}));
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "shareSources");
  // Two steps down from row 0 reach row 2, the window titled <b>Notes</b>.
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  // A window opens meanwhile, listed before the one chosen: the choice stays on its window.
  request->list.insert(1, DisplaySource{true, "Browser", {}});
  // The callback carries no data: the list must already be changed when it is called, because the
  // dialog reads sources() again.
  request->onSourcesChanged();
  drainEvents();
  EXPECT_EQ(rows(), QStringList({"Весь экран", "Browser", "Terminal", "<b>Notes</b>"}));
  // Tab goes round the list and the buttons, never out of the dialog.
  for (int i = 0; i < 3; ++i) key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "shareSources");
  key(Qt::Key_Return);
  // Inserting one entry at 1 moved the chosen window from index 2 to 3. A dialog that kept the row
  // number would answer 2, which is now Terminal.
  EXPECT_EQ(request->answers, QList<int>{3});
  EXPECT_TRUE(log.contains("Screen sharing: the person chose <b>Notes</b>"));
}

TEST_F(ScreenShare, OneQuestionAtATimeAndAWithdrawnOneCloses) {
  auto first = ask(kWholeDesktop);
  auto second = ask(screenAndWindows());
  // The second request is refused at once, while the first keeps its dialog and stays unanswered.
  EXPECT_EQ(second->answers, QList<int>{-1});
  EXPECT_TRUE(log.contains("Screen sharing refused: another request is waiting for the person's answer"));
  EXPECT_EQ(frame->findChildren<app::ScreenShareDialog*>().size(), 1);
  EXPECT_EQ(first->answers, QList<int>{});
  // The page goes: its question goes with it, answered by the web view, not again here.
  first->onWithdrawn();
  drainEvents();
  EXPECT_FALSE(dialogShown());
  EXPECT_EQ(first->answers, QList<int>{});
  EXPECT_TRUE(log.contains("Screen sharing: the request went with its page"));
  // The next request is asked.
  auto third = ask(kWholeDesktop);
  // Withdrawal must also free the place of the waiting question; otherwise this request would be
  // refused as the second one was.
  EXPECT_TRUE(dialogShown());
  key(Qt::Key_Escape);
  EXPECT_EQ(third->answers, QList<int>{-1});
}

TEST_F(ScreenShare, CapturesAreToldToTheHostAndItsStopReachesThePage) {
  webView->events.onDisplayCaptureChanged(true);
  drainEvents();
  // Optional, so that no reply at all can be told apart from a reply that reports failure.
  std::optional<engine::MethodResult> answer;
  host.invokeMethod(host_channel::kOnStopScreenShare, {}, [&](const engine::MethodResult& r) { answer = r; });
  drainEvents();
  ASSERT_TRUE(answer && answer->isSuccess());
  EXPECT_EQ(webView->controller.displayCaptureStops, 1);
  webView->events.onDisplayCaptureChanged(false);
  drainEvents();
  // Two capture events give exactly two reports; the host's stop request between them must not add
  // a third.
  EXPECT_EQ(sharingReports(), QList<bool>({true, false}));
}

TEST_F(ScreenShare, ASessionThatCannotCaptureSaysSoOnceInTheWindow) {
  webView->events.onDisplayCaptureUnavailable(plugins::CaptureUnavailable::EngineX11Only, QString());
  // Repeated on purpose: every refusal is logged, hence the count of 2, but the window shows a
  // single notice.
  webView->events.onDisplayCaptureUnavailable(plugins::CaptureUnavailable::EngineX11Only, QString());
  drainEvents();
  EXPECT_EQ(log.count("Screen sharing refused: this Wayland session cannot capture the screen with this version; it "
                      "needs an X11 session"),
            2);
  QStringList notices;
  for (auto* l : frame->noticeArea()->findChildren<QLabel*>("noticeText")) notices.append(l->text());
  EXPECT_EQ(notices, QStringList{"Показ экрана недоступен в сеансе Wayland: с этой версией он работает только в "
                                 "сеансе X11."});
  // A screen reader reads the notice as an alert named by its text (heard end to end in e2e_accessibility).
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(frame->noticeArea()->findChild<QWidget*>("notice"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->role(), QAccessible::AlertMessage);
  EXPECT_EQ(read->text(QAccessible::Name), notices.value(0));
  EXPECT_FALSE(dialogShown());
}

}  // namespace
