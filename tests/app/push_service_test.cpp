// The UI layer's push service: permission, the token loop, refreshes,
// messages and taps, on a fake client and a clock the test moves.
#include "app/app_context.h"
#include "app/log.h"
#include "app/services/push_notification_service.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_engine.h"
#include "tests/support/fake_push.h"
#include "tests/support/manual_clock.h"
#include "tests/support/qt_printers.h"

#include "tests/support/ui_test_context.h"

#include <gtest/gtest.h>

using app::PushNotificationService;
using namespace testing_support;
using namespace std::chrono_literals;

namespace {

// Runs the push service on a fake messaging client and checks its log, the stored token and the
// two callbacks. The token loop asks for the APNs token every two seconds, at most fifteen times,
// and asks for the FCM token once it has one. Refreshes, messages and taps are played by calling
// the listeners that initialize registered. Token and callbacks are static members of the service,
// so they outlive a test unless the fixture resets them.
const QString kLongLine = QStringLiteral(
    "APNs токен не получен — push-уведомления недоступны. Проверьте: 1) Push Notifications capability включена в "
    "Apple Developer Portal для bundle ID приложения, 2) Provisioning profile обновлён, 3) APNs ключ (.p8) "
    "загружен в Firebase Console.");

class PushService : public ::testing::Test, protected UiTestContext {
 protected:
  void SetUp() override {
    engine.publish<plugins::PushMessaging>(push);
    PushNotificationService::fcmToken.reset();
    // Both callbacks capture this fixture, which binds them to its lifetime.
    PushNotificationService::notificationTapCallback = [this](const QCborMap& m) { taps.append(m); };
    PushNotificationService::tokenCallback = [this](const QString& t) { tokens.append(t); };
  }
  void TearDown() override {
    // Cleared before the fixture dies; a static callback left behind would point to a destroyed
    // object in the next test.
    PushNotificationService::notificationTapCallback = {};
    PushNotificationService::tokenCallback = {};
    PushNotificationService::fcmToken.reset();
  }
  // Starts the token loop alone, without the permission request and the listeners, so tests can
  // compare the whole log with the loop's lines.
  void startLoop() { PushNotificationService::_fetchFCMToken(); }
  QStringList waits() { return log.filter("Ожидание APNs токена"); }

  std::shared_ptr<FakePush> push = std::make_shared<FakePush>();
  QList<QCborMap> taps;
  QStringList tokens;
};

TEST_F(PushService, TokenAtTheFirstAttempt) {
  startLoop();
  EXPECT_EQ(log, QStringList({"APNs токен получен", "FCM Token: fcm-token-1"}));
  EXPECT_EQ(tokens, QStringList{"fcm-token-1"});
  EXPECT_EQ(PushNotificationService::fcmToken, "fcm-token-1");
  // Nothing waits on the clock any more, so the loop ended and did not schedule another attempt.
  EXPECT_EQ(clock.waiting(), 0u);
}

TEST_F(PushService, TokenAtTheSeventhAttemptAfterOneWaitingLine) {
  // Attempts count from one and the first comes at 0 s, so the seventh comes after six waits of 2
  // s, at 12 s.
  push->apnsTokenFromAttempt = 7;
  startLoop();
  clock.advance(11s);
  EXPECT_EQ(waits(), QStringList{"Ожидание APNs токена... 10 сек"});
  EXPECT_TRUE(tokens.isEmpty());
  clock.advance(1s);
  EXPECT_EQ(push->apnsAsks, 7);
  EXPECT_EQ(tokens, QStringList{"fcm-token-1"});
  EXPECT_EQ(waits().size(), 1);
}

TEST_F(PushService, NoDeviceTokenGivesUpAfterThirtySeconds) {
  // With 0 no attempt gets a token.
  push->apnsTokenFromAttempt = 0;
  startLoop();
  clock.advance(29s);
  EXPECT_FALSE(log.contains(kLongLine));
  clock.advance(1s);
  EXPECT_EQ(log, QStringList({"Ожидание APNs токена... 10 сек", "Ожидание APNs токена... 20 сек",
                              "Ожидание APNs токена... 30 сек", kLongLine}));
  // Asks at 0, 2, ... 28 s make fifteen; the last wait ends at 30 s, when the loop gives up with
  // the long line instead of asking again.
  EXPECT_EQ(push->apnsAsks, 15);
  EXPECT_FALSE(PushNotificationService::fcmToken);
  EXPECT_TRUE(tokens.isEmpty());
}

TEST_F(PushService, ANullRegistrationTokenIsAFailureWhenSomeoneWaitsForIt) {
  push->registrationToken.reset();
  startLoop();
  // ASSERT, because the checks below index the log. The null is first logged like a token, and the
  // failure follows as a line of its own.
  ASSERT_EQ(log.size(), 3);
  EXPECT_EQ(log[1], "FCM Token: null");
  EXPECT_TRUE(log[2].startsWith("Ошибка получения FCM token: "));
  EXPECT_TRUE(tokens.isEmpty());
}

TEST_F(PushService, ARefreshDuringTheLoopAndTheLaterWriteWins) {
  // The third attempt comes at 4 s, so a refresh at 2 s falls between the second and the third.
  push->apnsTokenFromAttempt = 3;
  PushNotificationService::initialize();
  clock.advance(2s);
  push->refresh("refreshed-token");
  EXPECT_EQ(PushNotificationService::fcmToken, "refreshed-token");
  EXPECT_TRUE(log.contains("FCM Token обновлён: refreshed-token"));
  clock.advance(2s);  // the loop's own answer comes later and wins
  EXPECT_EQ(PushNotificationService::fcmToken, "fcm-token-1");
  // The callback gets both tokens in order of arrival, so whoever uses them must take the last
  // one.
  EXPECT_EQ(tokens, QStringList({"refreshed-token", "fcm-token-1"}));
}

TEST_F(PushService, AFailingClientCallEndsTheLoop) {
  push->failingCall = "getAPNSToken";
  startLoop();
  // A missing token is retried, but a failing call is not: one line, then the end.
  EXPECT_EQ(log, QStringList{"Ошибка получения FCM token: getAPNSToken failed"});
  EXPECT_EQ(clock.waiting(), 0u);
}

TEST_F(PushService, InitializeAsksPermissionAndSubscribes) {
  push->status = plugins::AuthorizationStatus::Denied;
  PushNotificationService::initialize();
  EXPECT_TRUE(push->journal().contains("push.requestPermission"));
  EXPECT_TRUE(log.contains("Статус разрешения уведомлений: AuthorizationStatus.denied"));
  EXPECT_TRUE(log.contains("FCM Token: fcm-token-1")) << "a denial changes nothing else";
  // Exactly one listener of each kind: a second one would handle every event twice.
  EXPECT_EQ(push->refreshListeners.size(), 1u);
  EXPECT_EQ(push->messageListeners.size(), 1u);
  EXPECT_EQ(push->openedListeners.size(), 1u);
  EXPECT_TRUE(push->backgroundHandler);
}

TEST_F(PushService, MessagesAndTaps) {
  PushNotificationService::initialize();
  log.clear();
  // The message has no notification part, which is why title and body are logged as null.
  plugins::RemoteMessage bare{QString("m-1"), std::nullopt, QCborMap{{QStringLiteral("room"), QStringLiteral("42")}}};
  push->messageListeners.front()(bare);
  EXPECT_EQ(log, QStringList({"FCM Foreground message: m-1", "  title: null", "  body: null",
                              "  data: {\"room\":\"42\"}"}));
  EXPECT_TRUE(taps.isEmpty()) << "a foreground message is only logged";
  log.clear();
  // A tap passes on only the message's data, not the message itself.
  push->openedListeners.front()(bare);
  EXPECT_EQ(log, QStringList{"Notification tap: {\"room\":\"42\"}"});
  EXPECT_EQ(taps, QList<QCborMap>{bare.data});
}

TEST_F(PushService, TheLaunchingNotificationIsHandledTwoSecondsLater) {
  // Set before initialize, which fetches the launching message.
  push->initialMessage = plugins::RemoteMessage{QString("launch"), std::nullopt, QCborMap{{QStringLiteral("k"), 1}}};
  PushNotificationService::initialize();
  clock.advance(1999ms);
  EXPECT_TRUE(taps.isEmpty());
  clock.advance(1ms);
  EXPECT_EQ(taps.size(), 1);
}

TEST_F(PushService, TheBackgroundHandlerInitialisesTheClientAndLogs) {
  bool done = false;
  // The flag is a parameter, not a capture: the lambda object is a temporary, and a coroutine
  // resumed after its end would find captures gone, while parameters live in the coroutine frame.
  [](bool& out) -> QCoro::Task<void> {
    plugins::RemoteMessage message{QString("bg-7"), std::nullopt, {}};
    co_await app::firebaseMessagingBackgroundHandler(message);
    out = true;
  }(done);
  EXPECT_TRUE(done);
  // initialize is not called in this test, so the handler itself must have configured the client.
  EXPECT_TRUE(push->isConfigured());
  EXPECT_EQ(log, QStringList{"FCM Background message: bg-7"});
}

}  // namespace
