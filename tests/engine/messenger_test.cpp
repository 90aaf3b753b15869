/*
 * Drives both ends of an in-process messenger pair, and the method channels built on them, to pin
 * down when messages and replies arrive and what a caller gets when nobody can answer. A test
 * sends from one end, checks that nothing has happened yet, then calls drainEvents to run the
 * queued deliveries and inspects what its callbacks stored. The callbacks hold references to the
 * test's locals, so the drain has to come while those are alive.
 */
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "tests/support/event_loop.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCborMap>

using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResult;
using testing_support::drainEvents;

namespace {

TEST(Messenger, DeliversOnALaterTurnAndInOrder) {
  engine::MessengerPair pair;
  QStringList received;
  pair.uiEnd().setMessageHandler(QStringLiteral("ch"), [&](const QByteArray& m, auto respond) {
    received.append(QString::fromUtf8(m));
    // The echo ties each reply to its message: message "7" must come back as "7!" at index 7.
    respond(m + "!");
  });
  QStringList replies;
  for (int i = 0; i < 100; ++i)
    pair.hostEnd().send(QStringLiteral("ch"), QByteArray::number(i),
                        [&](std::optional<QByteArray> r) {
                          // A missing reply is stored as text, not skipped, so later replies keep
                          // their positions.
                          replies.append(r ? QString::fromUtf8(*r) : QStringLiteral("(no reply)"));
                        });
  EXPECT_TRUE(received.isEmpty()) << "delivery must never be synchronous";
  // One drain covers both directions: the requests and the replies the handler posts while it
  // runs.
  drainEvents();
  ASSERT_EQ(received.size(), 100);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(received[i], QString::number(i));
    EXPECT_EQ(replies[i], QString::number(i) + "!");
  }
}

TEST(Messenger, ReplyIsNotSynchronousEither) {
  engine::MessengerPair pair;
  bool replied = false;
  bool handlerReturned = false;
  pair.uiEnd().setMessageHandler(QStringLiteral("ch"), [&](const QByteArray&, auto respond) {
    respond(QByteArray("x"));
    // Calling respond only queues the answer; the sender's callback must not run inside the
    // handler.
    EXPECT_FALSE(replied);
    handlerReturned = true;
  });
  pair.hostEnd().send(QStringLiteral("ch"), "m", [&](auto) {
    EXPECT_TRUE(handlerReturned);
    replied = true;
  });
  drainEvents();
  EXPECT_TRUE(replied);
}

TEST(Messenger, NoHandlerGivesAnEmptyReply) {
  engine::MessengerPair pair;
  // The outer optional tells whether the callback ran at all, the inner one whether it was given
  // any bytes.
  std::optional<std::optional<QByteArray>> reply;
  pair.hostEnd().send(QStringLiteral("nobody"), "m", [&](std::optional<QByteArray> r) { reply = r; });
  drainEvents();
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->has_value());
}

TEST(Messenger, ClearedHandlerNoLongerReceives) {
  engine::MessengerPair pair;
  int count = 0;
  pair.uiEnd().setMessageHandler(QStringLiteral("ch"), [&](const QByteArray&, auto respond) {
    ++count;
    respond({});
  });
  // Setting an empty handler unregisters the channel; the message below is sent afterwards and
  // must not reach the old one.
  pair.uiEnd().setMessageHandler(QStringLiteral("ch"), {});
  pair.hostEnd().send(QStringLiteral("ch"), "m");
  drainEvents();
  EXPECT_EQ(count, 0);
}

TEST(MethodChannel, CallsAndAllThreeReplyKinds) {
  engine::MessengerPair pair;
  // Both channels carry the same name on opposite ends of the pair, which is what connects them.
  MethodChannel host(pair.hostEnd(), QStringLiteral("ru.korvel.meet/hotkey"));
  MethodChannel ui(pair.uiEnd(), QStringLiteral("ru.korvel.meet/hotkey"));
  host.setMethodCallHandler([](const MethodCall& call, const MethodChannel::Reply& reply) {
    if (call.method == QLatin1String("ok"))
      reply(MethodResult::success(call.argument));
    else if (call.method == QLatin1String("fail"))
      reply(MethodResult::error(QStringLiteral("E"), QStringLiteral("msg")));
    else
      reply(MethodResult::notImplemented());
  });
  // Results are told apart by position alone, so this also relies on replies coming in call order.
  std::vector<MethodResult> results;
  auto collect = [&](const MethodResult& r) { results.push_back(r); };
  ui.invokeMethod(QStringLiteral("ok"), QCborMap{{QStringLiteral("muted"), true}}, collect);
  ui.invokeMethod(QStringLiteral("fail"), QCborValue(nullptr), collect);
  ui.invokeMethod(QStringLiteral("other"), QCborValue(nullptr), collect);
  drainEvents();
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].value(), QCborValue(QCborMap{{QStringLiteral("muted"), true}}));
  EXPECT_EQ(results[1].error().code, QStringLiteral("E"));
  EXPECT_EQ(results[2].kind(), MethodResult::Kind::NotImplemented);
}

TEST(MethodChannel, MissingHandlerAndGarbageBecomeErrors) {
  engine::MessengerPair pair;
  // Nothing listens on "c" at the host end, so the empty reply has to surface as an error result.
  MethodChannel ui(pair.uiEnd(), QStringLiteral("c"));
  std::optional<MethodResult> missing;
  ui.invokeMethod(QStringLiteral("x"), QCborValue(nullptr), [&](const MethodResult& r) { missing = r; });

  MethodChannel host(pair.hostEnd(), QStringLiteral("d"));
  // This handler would accept any call, so an error reply on "d" can only come from the decoding
  // done before it.
  host.setMethodCallHandler([](const MethodCall&, const MethodChannel::Reply& reply) { reply(MethodResult::success()); });
  std::optional<QByteArray> garbageReply;
  // The length is given because the second byte is zero and would otherwise end the string early.
  pair.uiEnd().send(QStringLiteral("d"), QByteArray("\xff\x00", 2), [&](auto r) { garbageReply = r.value_or("none"); });
  drainEvents();
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->kind(), MethodResult::Kind::Error);
  ASSERT_TRUE(garbageReply);
  const auto decoded = engine::codec::decodeResult(*garbageReply);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value->error().code, QStringLiteral("bad-message"));
}

// Both parameters are references kept across the suspension, so the channel and the result must
// outlive the reply.
QCoro::Task<void> awaitCall(MethodChannel& channel, std::optional<MethodResult>& out) {
  out = co_await channel.call(QStringLiteral("ping"), QCborValue(1));
}

TEST(MethodChannel, CoroutineCallWaitsForTheReply) {
  engine::MessengerPair pair;
  MethodChannel host(pair.hostEnd(), QStringLiteral("c"));
  MethodChannel ui(pair.uiEnd(), QStringLiteral("c"));
  host.setMethodCallHandler([](const MethodCall& call, const MethodChannel::Reply& reply) {
    reply(MethodResult::success(QCborValue(call.argument.toInteger() + 1)));
  });
  std::optional<MethodResult> result;
  // A QCoro task starts at once and runs to its first suspension; dropping the returned task does
  // not cancel it, and the reply resumes it during the drain.
  awaitCall(ui, result);
  EXPECT_FALSE(result);
  drainEvents();
  ASSERT_TRUE(result);
  // The handler adds one to the argument 1 sent by awaitCall, so 2 proves the value made the round
  // trip.
  EXPECT_EQ(result->value().toInteger(), 2);
}

}  // namespace
