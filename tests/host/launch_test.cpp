/*
 * Launches the host through host::launchHost on the fake platform and checks the window's frame
 * and look, the order of launch steps, how page loads and readiness reach the delegate, and what
 * closing the window takes down. Each test first adjusts the fake application, then calls
 * launch(), which fills in the delegate and window; both are null before that. The probe library
 * plays the UI layer unless a test passes a path that does not exist. Platform effects are read
 * from the fake's journal, while results that arrive later are awaited in the event loop with a
 * time limit.
 */
#include "host/host_launch.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/event_loop.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

using platform::Rect;
using platform::fake::FakeApplication;
using platform::fake::FakeSystemLog;
using platform::fake::FakeWindow;

namespace {

// Looks beside the test executable, so the working directory does not matter. Qt needs a
// QCoreApplication to exist before it can tell that directory.
QString probeLibrary() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libkorvel-test-probe-app.so"));
}

struct FrameCase {
  Rect visible;
  Rect expected;
};

// In the first row 1440 × 0.85 = 1224 and 875 × 0.85 = 743.75. Half of what remains, 108 and
// 65.625, is added to the visible origin (0, 25), which gives (108, 90.625). Fractions are kept,
// not rounded.
TEST(MainWindowFrame, EightyFivePercentCentredInTheVisibleFrame) {
  const FrameCase cases[] = {
      {{0, 25, 1440, 875}, {108, 90.625, 1224, 743.75}},
      {{80, 0, 1360, 875}, {182, 65.625, 1156, 743.75}},
      {{0, 0, 1920, 1055}, {144, 79.125, 1632, 896.75}},
  };
  for (const auto& c : cases) EXPECT_EQ(host::MainWindow::frameFor(c.visible), c.expected);
}

// The host as the program builds it, on the fake platform, with a probe UI library.
struct Host {
  // Members are destroyed in reverse order, so the window and the delegate go before the log and
  // the application they were launched with. Keep these two first.
  FakeApplication app;
  FakeSystemLog log;
  std::shared_ptr<host::AppDelegate> delegate;
  std::unique_ptr<host::MainWindow> window;

  void launch(const QString& library = probeLibrary()) {
    host::LaunchedHost host = host::launchHost(app, log, nullptr, library);
    delegate = std::move(host.delegate);
    window = std::move(host.window);
  }
  // The cast is unchecked; it holds because the window was created by the fake application. Call
  // it only after launch().
  FakeWindow& fakeWindow() { return static_cast<FakeWindow&>(window->window()); }
};

TEST(HostLaunch, WhatTheFirstPageDoesNotNeedWaitsForItsFirstLoadToEnd) {
  Host h;
  h.launch(QStringLiteral("/nonexistent/ui-library.so"));  // no UI layer: the page's loads are told here
  int ran = 0;
  h.delegate->whenFirstLoadEnded([&ran] { ++ran; });
  h.app.runMainQueue();
  testing_support::drainEvents();
  EXPECT_EQ(ran, 0) << "before the first load ended";
  h.delegate->pageLoadEnded(false);
  EXPECT_EQ(ran, 0) << "the page's first frame goes first";
  ASSERT_TRUE(QTest::qWaitFor([&ran] { return ran == 1; }, 5000));
  // Later loads and later steps: once each, the latter on a later turn.
  h.delegate->pageLoadEnded(false);
  h.delegate->whenFirstLoadEnded([&ran] { ++ran; });
  h.app.runMainQueue();
  // Waits twice the delay, so that a wrong second run of the first step would show. The expected 2
  // is one run of each step.
  QTest::qWait(2 * host::AppDelegate::kAfterFirstLoad.count());
  EXPECT_EQ(ran, 2);
}

TEST(HostLaunch, TheWindowAndTheApplicationTakeTheirLook) {
  Host h;
  h.launch();
  // The same numbers as the first row of the frame table, now reached through a launch and the
  // fake's own screen.
  EXPECT_EQ(h.fakeWindow().frame(), (Rect{108, 90.625, 1224, 743.75}));
  EXPECT_TRUE(h.app.dark);
  EXPECT_TRUE(h.fakeWindow().dark);
  EXPECT_TRUE(h.fakeWindow().clearBackground);
  EXPECT_TRUE(h.fakeWindow().movableByBackground);
  // The window holds the engine before launching ends, so the channel opens on it.
  EXPECT_LT(h.app.journal.indexOf("window.setContent"), h.app.journal.indexOf("app.createStatusItem"));
  EXPECT_NE(h.window->engineController(), nullptr);
  EXPECT_TRUE(h.delegate->channel().isOpen());
  EXPECT_TRUE(h.app.statusItem);
  EXPECT_EQ(h.app.monitors.size(), 2u);
}

TEST(HostLaunch, WithoutAScreenTheFrameIsLeftAlone) {
  Host h;
  // Must come before launching, which is when the frame is computed. The window then keeps the 800
  // by 600 it was created with.
  h.app.screen.reset();
  h.launch();
  EXPECT_FALSE(h.app.journal.contains("window.setFrame"));
  EXPECT_EQ(h.fakeWindow().frame(), (Rect{0, 0, 800, 600}));
}

TEST(HostLaunch, ReadinessSentWhileTheUiStartsReachesTheHostHandler) {
  Host h;
  h.launch();
  // Attached after launching but before the event loop runs again, which is early enough because
  // the start is reported from the loop.
  QSignalSpy started(h.window->engineController(), &engine::EngineViewController::appStarted);
  ASSERT_TRUE(testing_support::waitUntil([&] { return h.delegate->channel().isReady(); }));
  ASSERT_EQ(started.count(), 1);
  EXPECT_TRUE(started.first().first().toBool());
  EXPECT_TRUE(h.log.lines.contains("[PUSH] flutterReady received — starting push registration"));
}

TEST(HostLaunch, AMissingUiLibraryIsLoggedAndTheHostCarriesOn) {
  Host h;
  h.launch(QStringLiteral("/nonexistent/libkorvel-meet-app.so"));
  QSignalSpy started(h.window->engineController(), &engine::EngineViewController::appStarted);
  // A library that cannot be loaded still ends in appStarted, with false as its argument, so
  // whoever waits for the start gets an answer either way.
  ASSERT_TRUE(started.wait(2000));
  EXPECT_FALSE(started.first().first().toBool());
  EXPECT_TRUE(h.log.lines.first().startsWith("Cannot start the UI library: "));
  EXPECT_FALSE(h.delegate->channel().isReady());
}

TEST(HostTermination, ClosingTheWindowRemovesMonitorsAndTrayItem) {
  Host h;
  h.launch();
  EXPECT_TRUE(h.delegate->applicationShouldTerminateAfterLastWindowClosed());
  // Drops the launch entries, so the comparison below covers the whole shutdown and its order.
  h.app.journal.clear();
  h.app.closeWindow(&h.window->window());
  EXPECT_TRUE(h.app.terminated);
  EXPECT_EQ(h.app.journal, QStringList({"app.terminate", "app.removeMonitor 1", "app.removeMonitor 2",
                                        "statusItem.remove"}));
}

TEST(HostTermination, WithoutAGlobalMonitorTheLocalOneIsRemoved) {
  Host h;
  // With no global monitor only one is installed, so it gets number 1 and is the only one to
  // remove.
  h.app.hasGlobalKeyboardMonitor = false;
  h.launch();
  h.app.journal.clear();
  h.app.closeWindow(&h.window->window());
  EXPECT_EQ(h.app.journal, QStringList({"app.terminate", "app.removeMonitor 1", "statusItem.remove"}));
  EXPECT_TRUE(h.app.monitors.empty());
}

}  // namespace
