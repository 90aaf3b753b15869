// The host end of the host channel, the tray item and deep-link intake,
// on the fake platform with a stand-in for the UI layer's end.
#include "host/app_delegate.h"
#include "host/deep_link_intake.h"
#include "host/main_window.h"
#include "common/host_channel.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/event_loop.h"
#include "tests/support/stand_in_host.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCborArray>

using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResult;
using platform::fake::FakeApplication;
using platform::fake::FakeStatusItem;
using platform::fake::FakeSystemLog;
using testing_support::drainEvents;

namespace {

// The argument shape onDeepLink is expected to carry: a map with the link as text under "url".
QCborMap deepLink(const QString& url) { return QCborMap{{QStringLiteral("url"), url}}; }

class HostChannel : public ::testing::Test, protected testing_support::StandInHost<FakeApplication> {
 protected:
  // Dereferences the status item without a check, so it is only for tests where launch has created
  // one.
  FakeStatusItem& tray() { return *app.statusItem; }
};

// A link and a notification click that come too early are each held, then sent on flutterReady
// with the link first.
TEST_F(HostChannel, WhatWaitedBeforeReadinessArrivesInOrderOnce) {
  delegate->applicationOpenUrls({QUrl("korvelmeet://room/1")});
  delegate->channel().sendNotificationClick(QCborMap{{QStringLiteral("room"), QStringLiteral("7")}});
  drainEvents();
  // The events were drained, so an empty list means the messages are being held, not merely still
  // queued.
  EXPECT_TRUE(received.isEmpty());

  EXPECT_TRUE(call("flutterReady").isSuccess());
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(received[0].method, "onDeepLink");
  EXPECT_EQ(received[0].argument, QCborValue(deepLink("korvelmeet://room/1")));
  EXPECT_EQ(received[1].method, "onNotification");
  EXPECT_EQ(received[1].argument, QCborValue(QCborMap{{QStringLiteral("room"), QStringLiteral("7")}}));
  // Both held values are gone once sent, which keeps a later flutterReady from sending them again.
  EXPECT_FALSE(delegate->channel().pendingDeepLinkUrl());
  EXPECT_FALSE(delegate->channel().pendingNotification());
  // The whole log is compared, so a repeated or additional line fails here too.
  EXPECT_EQ(log.lines, QStringList({"Deep link (custom scheme): korvelmeet://room/1",
                                    "[PUSH] flutterReady received — starting push registration"}));
}

TEST_F(HostChannel, OnlyTheLastLinkBeforeReadinessIsDelivered) {
  delegate->applicationOpenUrls({QUrl("korvelmeet://room/1")});
  // This link enters by the web route, not the custom scheme one, yet replaces the same held
  // value: room/1 is dropped and only room/2 is sent.
  delegate->applicationContinueWebBrowsingActivity(QUrl("https://meet.korvel.ru/room/2"));
  call("flutterReady");
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0].argument, QCborValue(deepLink("https://meet.korvel.ru/room/2")));
  EXPECT_TRUE(log.lines.contains("Deep link (Universal Link): https://meet.korvel.ru/room/2"));
}

TEST_F(HostChannel, ASecondReadinessRerunsRegistrationAndSendsNothingMore) {
  delegate->applicationOpenUrls({QUrl("korvelmeet://room/1")});
  call("flutterReady");
  // Emptied so that anything found below was sent by the second flutterReady.
  received.clear();
  call("flutterReady");
  EXPECT_TRUE(received.isEmpty());
  EXPECT_TRUE(delegate->channel().isReady());
  // Registration is deliberately not once-only: each flutterReady adds a run, here taking the
  // count from 1 to 2.
  EXPECT_EQ(delegate->pushRegistration().registrationRuns(), 2);
  EXPECT_EQ(log.lines.filter("[PUSH] flutterReady received").size(), 2);
}

TEST_F(HostChannel, AfterReadinessLinksAndClicksGoAtOnceInOrder) {
  call("flutterReady");
  // With the UI layer ready nothing is held or replaced, so three links make three messages. The
  // mailto link passes through too and is logged as a custom scheme; this side does not filter by
  // scheme.
  delegate->applicationOpenUrls({QUrl("korvelmeet://a"), QUrl("mailto:x@y.z"), QUrl("korvelmeet://c")});
  delegate->channel().sendNotificationClick(QCborMap{{QStringLiteral("n"), 1}});
  drainEvents();
  ASSERT_EQ(received.size(), 4);
  EXPECT_EQ(received[0].argument, QCborValue(deepLink("korvelmeet://a")));
  EXPECT_EQ(received[1].argument, QCborValue(deepLink("mailto:x@y.z")));
  EXPECT_EQ(received[2].argument, QCborValue(deepLink("korvelmeet://c")));
  EXPECT_EQ(received[3].method, "onNotification");
  EXPECT_EQ(log.lines.filter("Deep link (custom scheme): ").size(), 3);
  EXPECT_FALSE(delegate->channel().pendingDeepLinkUrl());
}

TEST_F(HostChannel, TheNetworksReturnAndAWakeAreSaidToAReadyUiLayer) {
  // The network is watched from the page's first failed load on, not before.
  app.runMainQueue();
  // The argument says whether the load failed: false leaves the network unwatched, true starts the
  // watch.
  delegate->pageLoadEnded(false);
  drainEvents();
  // The fake keeps the watcher as a callback, which stays empty until someone asks to be told.
  EXPECT_FALSE(app.networkReturned);
  delegate->pageLoadEnded(true);
  ASSERT_TRUE(app.networkReturned);
  app.networkReturned();
  drainEvents();
  EXPECT_TRUE(received.isEmpty()) << "before readiness no load has failed yet";
  call("flutterReady");
  // Cleared so the two messages counted below come only from the network callback and the wake.
  received.clear();
  app.networkReturned();
  // Waking from sleep is reported with the same method as the network's return, so the UI layer
  // has one message to handle for both.
  app.session.wake();
  drainEvents();
  ASSERT_EQ(received.size(), 2);
  EXPECT_EQ(received[0].method, "onNetworkReturned");
  EXPECT_EQ(received[1].method, "onNetworkReturned");
}

TEST_F(HostChannel, UnknownMethodsAreNotImplemented) {
  EXPECT_EQ(call("somethingElse").kind(), MethodResult::Kind::NotImplemented);
  // An unknown method must not count as a sign of readiness.
  EXPECT_FALSE(delegate->channel().isReady());
}

TEST_F(HostChannel, MicStatusMovesTheIconOnlyForABoolean) {
  const int initial = tray().iconChanges;
  // Each value misses the expected shape differently: null, no key, text in place of a boolean, a
  // bare string, and an array. The text "false" matters most, since a lenient conversion would
  // accept it.
  const QCborValue badArguments[] = {QCborValue(nullptr), QCborValue(QCborMap{}),
                                     QCborValue(QCborMap{{QStringLiteral("muted"), QStringLiteral("false")}}),
                                     QCborValue(QStringLiteral("muted")), QCborValue(QCborArray{false})};
  for (const auto& argument : badArguments) {
    const MethodResult result = call("updateMicStatus", argument);
    // A bad argument is still answered with success and null; it is ignored, not reported to the
    // caller.
    EXPECT_TRUE(result.isSuccess());
    EXPECT_TRUE(result.value().isNull());
    // The icon changes on the main queue, so without running it an unchanged count would prove
    // nothing.
    app.runMainQueue();
    EXPECT_EQ(tray().iconChanges, initial);
  }
  // The reply goes out first; the icon follows on the main queue.
  EXPECT_TRUE(call("updateMicStatus", QCborMap{{QStringLiteral("muted"), false}}).isSuccess());
  EXPECT_EQ(tray().iconChanges, initial);
  app.runMainQueue();
  EXPECT_EQ(tray().iconChanges, initial + 1);
  EXPECT_EQ(tray().toolTip, "Микрофон включён");
  call("updateMicStatus", QCborMap{{QStringLiteral("muted"), true}});
  app.runMainQueue();
  EXPECT_EQ(tray().iconChanges, initial + 2);
  // Said in words in both states, not by its colour alone.
  EXPECT_EQ(tray().toolTip, "Микрофон выключен");
}

TEST_F(HostChannel, TheMutedIconIsTheRedSymbol) {
  const QIcon icon = host::TrayMicrophone::tintedImage("mic.slash.fill", host::TrayMicrophone::kSystemRed, 14);
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 22, 48}) {
    const QImage image = icon.pixmap(size, size).toImage();
    int red = 0, other = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() < 255) continue;  // edges blend with the transparent background
        (c.red() == 0xFF && c.green() == 0x3B && c.blue() == 0x30 ? red : other)++;
      }
    // Requires a real drawing, for example more than 16 red pixels at size 16; a blank image would
    // otherwise pass the check for other colours.
    EXPECT_GT(red, size) << size;
    EXPECT_EQ(other, 0) << size;
  }
  // An unknown symbol name gives a null icon, which callers can test for, not an empty picture.
  EXPECT_TRUE(host::TrayMicrophone::tintedImage("no.such.symbol", Qt::red, 14).isNull());
}

TEST_F(HostChannel, TheTrayMenuIsBuiltOnceAndItsItemsWork) {
  ASSERT_TRUE(app.statusItem);
  EXPECT_EQ(tray().menuBuilds, 1);
  const auto& menu = tray().menu;
  // Stops the test on a wrong size, because the fixed indices up to 4 are read next.
  ASSERT_EQ(menu.size(), 5u);
  EXPECT_EQ(menu[0].title, "Вкл/Выкл микрофон (Ctrl+Shift)");
  // The chord appears only in the title; the item registers no shortcut of its own.
  EXPECT_TRUE(menu[0].keyEquivalent.isEmpty());
  EXPECT_TRUE(menu[1].separator);
  EXPECT_EQ(menu[2].title, "Показать окно");
  EXPECT_TRUE(menu[3].separator);
  EXPECT_EQ(menu[4].title, "Выход");
  EXPECT_EQ(menu[4].keyEquivalent, QKeySequence(Qt::CTRL | Qt::Key_Q));

  // The microphone item sends the chord's message, before readiness too, and leaves the icon.
  const int icons = tray().iconChanges;
  // No flutterReady was sent in this test, so the message going out shows that hotkeys are not
  // held back as links and clicks are.
  ASSERT_TRUE(tray().choose("Вкл/Выкл микрофон (Ctrl+Shift)"));
  drainEvents();
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0].method, "onHotkey");
  EXPECT_EQ(received[0].argument, QCborValue(QCborMap{{QStringLiteral("key"), QStringLiteral("ctrl+shift")}}));
  EXPECT_EQ(tray().iconChanges, icons);

  // Cleared so the exact comparison sees only what choosing the item caused.
  app.journal.clear();
  ASSERT_TRUE(tray().choose("Показать окно"));
  EXPECT_EQ(app.journal, QStringList({"window.bringToFront"}));

  // Comes last because it ends the application and takes the tray item away.
  ASSERT_TRUE(tray().choose("Выход"));
  EXPECT_TRUE(app.terminated);
  EXPECT_TRUE(tray().removed);
}

TEST_F(HostChannel, CommandLineUrlsTakeTheirRoadInListOrder) {
  // Readiness has to come first: before it only the last link would be kept, and the count of
  // three could not be reached.
  call("flutterReady");
  host::deliverCommandLineUrls(*delegate,
                               {"korvelmeet://room/1", "https://meet.dev.korvel.ru/x", "not a url",
                                "https://example.org/y", "relative/path"},
                               log);
  drainEvents();
  // Skips the first line, which flutterReady logged.
  EXPECT_EQ(log.lines.mid(1), QStringList({"Deep link (custom scheme): korvelmeet://room/1",
                                           "Deep link (Universal Link): https://meet.dev.korvel.ru/x",
                                           "Ignoring an argument that is not a URL: not a url",
                                           "Deep link (custom scheme): https://example.org/y",
                                           "Ignoring an argument that is not a URL: relative/path"}));
  EXPECT_EQ(received.size(), 3);
}

TEST(HostWithoutTray, AnItemWaitingForATrayHostIsKeptUpToDateAndSaidOnce) {
  FakeApplication app;
  // Set before launch, since that is when the status item is created; this is why the test builds
  // its own application and does not use the fixture.
  app.trayHostLater = true;
  FakeSystemLog log;
  auto delegate = std::make_shared<host::AppDelegate>(app, log);
  // The application gets a plain pointer, so the shared pointer here must stay alive while it is
  // used. Being declared after app and log, the delegate is released before them.
  app.setDelegate(delegate.get());
  delegate->applicationDidFinishLaunching();
  ASSERT_TRUE(app.statusItem);
  ASSERT_EQ(log.lines.filter("tray").size(), 1) << log.lines.join('\n').toStdString();
  EXPECT_TRUE(log.lines.filter("tray").first().contains("appears as soon as one starts"));
  // The item has its menu and icon now, for the host that comes later.
  EXPECT_FALSE(app.statusItem->menu.empty());
  // Menu and icon are filled in although no tray shows them yet.
  EXPECT_FALSE(app.statusItem->icon.isNull());
}

TEST(HostWithoutTray, LaunchAndTerminationGoOnWithoutIt) {
  FakeApplication app;
  app.hasTray = false;
  FakeSystemLog log;
  auto delegate = std::make_shared<host::AppDelegate>(app, log);
  app.setDelegate(delegate.get());
  delegate->applicationDidFinishLaunching();
  // Launch returns normally without a tray, but opens neither window nor channel.
  EXPECT_FALSE(delegate->channel().isOpen()) << "no main window, no channel";
  // One line says why there is no tray item and how to get a tray.
  ASSERT_EQ(log.lines.filter("tray").size(), 1);
  EXPECT_TRUE(log.lines.filter("tray").first().contains("AppIndicator"));
  // Severities run parallel to the log lines, so the line's index finds its level.
  EXPECT_EQ(log.severities.at(log.lines.indexOf(log.lines.filter("tray").first())), common::LogLevel::Warning);
  // Termination has to work with no status item to remove.
  app.terminate();
  EXPECT_TRUE(app.terminated);
}

}  // namespace
