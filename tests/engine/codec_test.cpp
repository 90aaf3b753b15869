/*
 * Sends values, method calls and replies through the codec's encoder and back, and feeds its
 * decoder malformed bytes. One parameterised test takes a list of value kinds through the round
 * trip, while the plain tests cover kinds that are easily confused, lengths and nesting that lie,
 * and well-formed values of the wrong shape. A decoder's result is tested as a boolean first; its
 * value is read on success and its error text on failure. The tests share no state and need no
 * event loop.
 */
#include "engine/codec.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>

using engine::MethodCall;
using engine::MethodResult;
namespace codec = engine::codec;

namespace {

// One value to send through the codec. The name becomes the suffix of the generated test's name,
// so it must be unique in the list and hold no spaces or punctuation, or GoogleTest rejects the
// suite.
struct RoundTripCase {
  const char* name;
  QCborValue value;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The kind is compared apart from the value, so a failure shows whether the codec changed the type
// or only the content. The ASSERT must come first, since the decoded value is dereferenced right
// after it.
TEST_P(CodecRoundTrip, ValueComesBackUnchangedAndOfTheSameKind) {
  const QCborValue& original = GetParam().value;
  const auto decoded = codec::decodeValue(codec::encodeValue(original));
  ASSERT_TRUE(decoded) << decoded.error.toStdString();
  EXPECT_EQ(decoded.value->type(), original.type());
  EXPECT_EQ(*decoded.value, original);
}

// The integers include both ends of the 64-bit range, where a detour through double would lose
// digits. The bytes case passes its length explicitly, because the leading zero byte would
// otherwise end the literal at length 0. The last case has integer, boolean and byte-string keys,
// so a codec that turned map keys into text would fail it.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, CodecRoundTrip,
    ::testing::Values(
        RoundTripCase{"null", QCborValue(nullptr)}, RoundTripCase{"true", QCborValue(true)},
        RoundTripCase{"false", QCborValue(false)}, RoundTripCase{"zero", QCborValue(0)},
        RoundTripCase{"negative", QCborValue(qint64(-1234567890123))},
        RoundTripCase{"int64max", QCborValue(std::numeric_limits<qint64>::max())},
        RoundTripCase{"int64min", QCborValue(std::numeric_limits<qint64>::min())},
        // A whole double stays a double: the codec must not turn 2.0 into 2.
        RoundTripCase{"wholeDouble", QCborValue(2.0)}, RoundTripCase{"double", QCborValue(0.37)},
        RoundTripCase{"text", QCborValue(QStringLiteral("Загрузка… 🎤"))},
        RoundTripCase{"emptyText", QCborValue(QString())},
        RoundTripCase{"bytes", QCborValue(QByteArray("\x00\x1f\xa0\xff", 4))},
        RoundTripCase{"list", QCborValue(QCborArray{1, QStringLiteral("a"), nullptr, 2.5})},
        RoundTripCase{"nested",
                      QCborValue(QCborMap{{QStringLiteral("muted"), true},
                                          {QStringLiteral("deep"), QCborMap{{QStringLiteral("list"),
                                                                             QCborArray{QCborMap{}, QCborArray{}}}}}})},
        RoundTripCase{"nonStringKeys",
                      QCborValue(QCborMap{{1, QStringLiteral("one")}, {true, 2}, {QByteArray("k"), 3.5}})}),
    [](const auto& info) { return std::string(info.param.name); });

// The same three characters go in as text and as bytes, so only the encoded kind can tell the two
// results apart.
TEST(Codec, TextAndBytesStayApart) {
  const auto text = codec::decodeValue(codec::encodeValue(QCborValue(QStringLiteral("abc"))));
  const auto bytes = codec::decodeValue(codec::encodeValue(QCborValue(QByteArray("abc"))));
  EXPECT_TRUE(text.value->isString());
  EXPECT_TRUE(bytes.value->isByteArray());
  EXPECT_NE(*text.value, *bytes.value);
}

// 1 and 1.0 are numerically equal, so the test asks for the decoded kind rather than comparing
// numbers.
TEST(Codec, IntegerAndDoubleStayApart) {
  EXPECT_TRUE(codec::decodeValue(codec::encodeValue(QCborValue(1))).value->isInteger());
  EXPECT_TRUE(codec::decodeValue(codec::encodeValue(QCborValue(1.0))).value->isDouble());
}

TEST(Codec, BadInputGivesAnErrorNotACrash) {
  // The truncated and trailing cases are derived from this valid encoding, so just their end is
  // wrong.
  const QByteArray valid = codec::encodeValue(QCborMap{{QStringLiteral("url"), QStringLiteral("korvelmeet://x")}});
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // In lengthLie the literal is split before abc because a hex escape swallows all hex digits that
  // follow it, and a, b and c are such digits. In deepNesting each 0x81 byte opens an array of one
  // element, giving 100000 levels with no innermost value, which a decoder recursing without a
  // limit could not survive. The oversized case is exactly one byte above the codec's limit.
  const Case cases[] = {
      {"empty", QByteArray()},
      {"truncated", valid.left(valid.size() - 3)},
      {"trailing", valid + QByteArray("\x01", 1)},
      {"garbage", QByteArray("\xff\xff\xff\xff", 4)},
      // A byte string that claims 4 GiB but carries three bytes.
      {"lengthLie", QByteArray("\x5a\xff\xff\xff\xff" "abc", 8)},
      // An array that claims 2^64-1 elements.
      {"countLie", QByteArray("\x9b\xff\xff\xff\xff\xff\xff\xff\xff", 9)},
      {"deepNesting", QByteArray(100000, '\x81')},
      {"oversized", QByteArray(codec::kMaxMessageSize + 1, '\0')},
  };
  for (const auto& c : cases) {
    const auto decoded = codec::decodeValue(c.bytes);
    EXPECT_FALSE(decoded) << c.name;
    // A refusal must also carry a text, so a caller has something to report.
    EXPECT_FALSE(decoded.error.isEmpty()) << c.name;
  }
}

TEST(Codec, MethodCallsAndRepliesRoundTrip) {
  const MethodCall call{QStringLiteral("onDeepLink"), QCborMap{{QStringLiteral("url"), QStringLiteral("x")}}};
  const auto decodedCall = codec::decodeMethodCall(codec::encodeMethodCall(call));
  ASSERT_TRUE(decodedCall);
  EXPECT_EQ(decodedCall.value->method, call.method);
  EXPECT_EQ(decodedCall.value->argument, call.argument);

  // A success holding null must stay a success, distinct from the not-implemented reply checked
  // below.
  const auto success = codec::decodeResult(codec::encodeResult(MethodResult::success(QCborValue(nullptr))));
  ASSERT_TRUE(success);
  EXPECT_TRUE(success.value->isSuccess());
  EXPECT_TRUE(success.value->value().isNull());

  // The details are an array rather than text, which shows that they travel as a CBOR value of
  // their own kind.
  const auto error = codec::decodeResult(
      codec::encodeResult(MethodResult::error(QStringLiteral("bad"), QStringLiteral("why"), QCborArray{1})));
  ASSERT_TRUE(error);
  EXPECT_EQ(error.value->kind(), MethodResult::Kind::Error);
  EXPECT_EQ(error.value->error().code, QStringLiteral("bad"));
  EXPECT_EQ(error.value->error().message, QStringLiteral("why"));
  EXPECT_EQ(error.value->error().details, QCborValue(QCborArray{1}));

  const auto notImplemented = codec::decodeResult(codec::encodeResult(MethodResult::notImplemented()));
  ASSERT_TRUE(notImplemented);
  EXPECT_EQ(notImplemented.value->kind(), MethodResult::Kind::NotImplemented);
}

// These inputs are all well-formed encodings, so the refusal must come from the check of their
// shape: an array or an empty map is no call, and an array with a wrong first element or four
// elements is no reply.
TEST(Codec, ValuesThatAreNotCallsOrRepliesAreRefused) {
  EXPECT_FALSE(codec::decodeMethodCall(codec::encodeValue(QCborArray{1, 2})));
  EXPECT_FALSE(codec::decodeMethodCall(codec::encodeValue(QCborMap{})));
  EXPECT_FALSE(codec::decodeResult(codec::encodeValue(QCborArray{7, 1})));
  EXPECT_FALSE(codec::decodeResult(codec::encodeValue(QCborArray{1, 2, 3, 4})));
}

}  // namespace
