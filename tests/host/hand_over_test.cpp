/*
 * Checks the framing of hand-over messages: encode builds a frame, and parse reports it as
 * complete, as needing more bytes or as bad. A reader may thus call parse again as its buffer
 * grows and drop the peer as soon as a frame cannot become valid.
 */
#include "host/hand_over.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QtEndian>

using host::hand_over::Message;
using host::hand_over::Parse;
namespace hand_over = host::hand_over;

namespace {

TEST(HandOver, MessagesRoundTripAndArriveOnlyWhenWhole) {
  const Message messages[] = {
      {Message::Command::Open, {}, {}},
      {Message::Command::Open, {"korvelmeet://room/42?x=1#top", "https://meet.korvel.ru/a"}, "token-1"},
      {Message::Command::ToggleMic, {}, {}},
  };
  for (const Message& message : messages) {
    const QByteArray frame = hand_over::encode(message);
    // The cut runs from 0 to one byte short of the frame, so each strict prefix, the empty one
    // included, must ask for more.
    for (qsizetype cut = 0; cut < frame.size(); ++cut)
      EXPECT_EQ(hand_over::parse(frame.left(cut)).status, Parse::Status::NeedMore) << cut;
    const Parse whole = hand_over::parse(frame);
    ASSERT_EQ(whole.status, Parse::Status::Complete) << whole.error.toStdString();
    EXPECT_EQ(whole.message, message);
  }
}

TEST(HandOver, WrongFramesAreRefusedEarly) {
  const QByteArray good = hand_over::encode({Message::Command::Open, {"korvelmeet://x"}, {}});
  QByteArray wrongVersion = good;
  // A frame starts with four magic bytes, so index 4 is the version.
  wrongVersion[4] = 2;
  QByteArray oversized = good.left(5);
  char length[4];
  // Magic, version and a length one above the limit, with no payload: the length alone must cause
  // the refusal, before any payload is buffered.
  qToBigEndian(quint32(hand_over::kMaxPayload + 1), length);
  oversized.append(length, 4);
  // The three-byte case is shorter than the magic but already differs at its third byte, so
  // waiting for more would be pointless. The explicit length of 10 keeps the zero bytes inside the
  // last two frames, which are a nine-byte header and one payload byte.
  const std::pair<const char*, QByteArray> cases[] = {
      {"garbage", QByteArray("GET / HTTP/1.1\r\n")},
      {"magic only partly", QByteArray("KMX")},
      {"wrong version", wrongVersion.left(5)},
      {"oversized", oversized},
      {"trailing bytes", good + "x"},
      {"payload not a map", QByteArray("KMHO\x01\x00\x00\x00\x01\x01", 10)},
      {"payload not CBOR", QByteArray("KMHO\x01\x00\x00\x00\x01\xff", 10)},
  };
  for (const auto& [name, bytes] : cases) {
    const Parse parsed = hand_over::parse(bytes);
    EXPECT_EQ(parsed.status, Parse::Status::Bad) << name;
    EXPECT_FALSE(parsed.error.isEmpty()) << name;
  }
}

}  // namespace
