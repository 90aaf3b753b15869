// The host's share of push: registration after readiness, the device token,
// and the notification centre's delegate, on the fake platform.
#include "host/app_delegate.h"
#include "host/main_window.h"
#include "korvel/config.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_push.h"
#include "tests/support/stand_in_host.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using testing_support::drainEvents;
using testing_support::FakePush;

namespace {

struct PushHost : testing_support::StandInHost<platform::fake::FakeApplication> {
  std::shared_ptr<FakePush> push;

  PushHost() : PushHost(std::make_shared<FakePush>()) {}
  // The base gets a copy of the pointer before the member takes the original, as bases are
  // initialised first. Both share one client, so tests see exactly what the host did to it.
  explicit PushHost(std::shared_ptr<FakePush> client) : StandInHost(client), push(std::move(client)) {}

  void ready() { call(QStringLiteral("flutterReady")); }
  void configurePush() {
    // The client is a parameter, not a capture: the coroutine keeps its own copy of parameters,
    // while captures would die with the temporary lambda at the end of this statement. Tests rely
    // on the client being configured as soon as this returns, with no events run in between.
    [](auto p) -> QCoro::Task<void> { co_await p->initializeApp(); }(push);
  }
};

// The length is given because the first byte is zero; read as a plain C string, the token would be
// empty.
const QByteArray kToken("\x00\x1f\xa0\xff", 4);

TEST(PushRegistration, TheDeviceTokenIsLoggedAsLowerCaseHex) {
  EXPECT_EQ(host::PushRegistration::deviceTokenText(kToken), "001fa0ff");
  PushHost h;
  h.configurePush();
  h.delegate->applicationDidRegisterForRemoteNotifications(kToken);
  EXPECT_TRUE(h.log.lines.contains("[PUSH] APNs device token ПОЛУЧЕН: 001fa0ff"));
}

TEST(PushRegistration, ATokenBeforeConfigurationWaitsForReadiness) {
  PushHost h;
  h.delegate->applicationDidRegisterForRemoteNotifications(kToken);
  // With the client not configured, the token is kept here instead of being handed over. Readiness
  // configures the client, passes the token on and clears this slot, so it is handed over once.
  EXPECT_EQ(h.delegate->pushRegistration().pendingAPNsToken(), kToken);
  EXPECT_TRUE(h.push->handedTokens.isEmpty());
  h.ready();
  EXPECT_EQ(h.push->handedTokens, QList<QByteArray>{kToken});
  EXPECT_FALSE(h.delegate->pushRegistration().pendingAPNsToken());
  // The delegate has to be set before the token is handed over. Only the first two entries are
  // compared, which leaves later steps free to change.
  EXPECT_EQ(h.push->journal().mid(0, 2), QStringList({"push.setDelegate", "push.setAPNSToken 001fa0ff"}));
}

TEST(PushRegistration, ATokenAfterConfigurationGoesAtOnceEvenBeforeReadiness) {
  PushHost h;
  // Being configured is what decides, not readiness: the page has reported nothing here, and the
  // token still skips the pending slot.
  h.configurePush();
  h.delegate->applicationDidRegisterForRemoteNotifications(kToken);
  EXPECT_EQ(h.push->handedTokens, QList<QByteArray>{kToken});
  EXPECT_FALSE(h.delegate->pushRegistration().pendingAPNsToken());
}

TEST(PushRegistration, ReadinessAsksAuthorisationThenRegisters) {
  PushHost h;
  h.ready();
  EXPECT_EQ(h.app.notifications.authorizationRequests, 1);
  h.app.journal.clear();
  // The answer comes through a callback, and registering waits for a later turn of the main queue.
  // Hence the journal is checked once before and once after running it.
  h.app.notifications.answerAuthorization(true);
  EXPECT_TRUE(h.app.journal.isEmpty()) << "registration is queued to the main queue";
  h.app.runMainQueue();
  EXPECT_EQ(h.app.journal, QStringList{"app.registerForRemoteNotifications"});
}

TEST(PushRegistration, ADenialIsOneLineAndNoRegistration) {
  PushHost h;
  h.ready();
  h.log.lines.clear();
  h.app.journal.clear();
  h.app.notifications.answerAuthorization(false);
  // Run even after a denial, so that a registration queued by mistake would show in the journal.
  h.app.runMainQueue();
  EXPECT_EQ(h.log.lines, QStringList{"[PUSH] Notification authorization DENIED — APNs registration skipped"});
  EXPECT_TRUE(h.app.journal.isEmpty());
}

TEST(PushRegistration, FailuresAndTheNativeTokenLine) {
  PushHost h;
  h.delegate->applicationDidFailToRegisterForRemoteNotifications("no service", "Error(no service)");
  EXPECT_EQ(h.log.lines, QStringList({"[PUSH] APNs регистрация ОШИБКА: no service",
                                      "[PUSH] Полная ошибка: Error(no service)"}));
  // Readiness installs the delegate called below, so it has to come first. Its own log lines are
  // then cleared to leave just the two token lines.
  h.ready();
  h.log.lines.clear();
  h.push->delegate(QString("fcm-native"));
  // A missing token is logged as "nil" instead of being skipped.
  h.push->delegate(std::nullopt);
  EXPECT_EQ(h.log.lines, QStringList({"[PUSH] 🔑 FCM token получен (native): fcm-native",
                                      "[PUSH] 🔑 FCM token получен (native): nil"}));
}

TEST(NotificationDelegate, InFrontANotificationIsShown) {
  PushHost h;
  // Already set by launching, before any readiness.
  EXPECT_EQ(h.app.notifications.delegate, &h.delegate->pushRegistration());
  bool shown = false;
  h.delegate->pushRegistration().willPresentNotification({"Title", "Body", {}, {}}, [&](bool show) { shown = show; });
  EXPECT_TRUE(shown);
  EXPECT_TRUE(h.log.lines.last().startsWith("userNotificationCenter: "));
  // Showing a notification is not a click, so nothing is sent to the page.
  EXPECT_TRUE(h.received.isEmpty());
}

TEST(NotificationDelegate, OnlyTheLastClickBeforeReadinessArrives) {
  PushHost h;
  bool completed = false;
  h.delegate->pushRegistration().didReceiveNotificationResponse({"A", "", QCborMap{{QStringLiteral("n"), 1}}, {}}, [] {});
  // Replaces the waiting click: of n = 1 and n = 2 the page later gets just 2, though both are
  // printed. Completion is called at once and does not wait for readiness.
  h.delegate->pushRegistration().didReceiveNotificationResponse({"B", "", QCborMap{{QStringLiteral("n"), 2}}, {}}, [&] { completed = true; });
  EXPECT_TRUE(completed);
  EXPECT_EQ(h.log.standardOutput, QStringList({"Notification clicked: {\"n\":1}", "Notification clicked: {\"n\":2}"}));
  h.ready();
  ASSERT_EQ(h.received.size(), 1);
  EXPECT_EQ(h.received[0].method, "onNotification");
  EXPECT_EQ(h.received[0].argument, QCborValue(QCborMap{{QStringLiteral("n"), 2}}));
}

TEST(NotificationDelegate, AClickAfterReadinessIsSentThenCompleted) {
  PushHost h;
  h.ready();
  bool completed = false;
  h.delegate->pushRegistration().didReceiveNotificationResponse({"A", "", QCborMap{{QStringLiteral("n"), 3}}, {}}, [&] { completed = true; });
  // Checked before events are drained: completion follows the sending, not the arrival at the
  // page.
  EXPECT_TRUE(completed);
  drainEvents();
  ASSERT_EQ(h.received.size(), 1);
  EXPECT_EQ(h.received[0].argument, QCborValue(QCborMap{{QStringLiteral("n"), 3}}));
}

}  // namespace
