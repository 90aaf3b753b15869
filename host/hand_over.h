#pragma once
// What a second start of the program hands to the running instance, and its
// wire form: "KMHO", a version byte, a 32-bit big-endian payload length, then
// a CBOR map {"command": "open" | "toggle-mic", "urls": [text], "activationToken": text}.
// The running instance answers a whole, valid message with one byte, 0x06.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace host::hand_over {

inline constexpr char kMagic[] = "KMHO";
inline constexpr quint8 kVersion = 1;
inline constexpr qsizetype kHeaderSize = 9;
inline constexpr quint32 kMaxPayload = 64 * 1024;
inline constexpr char kAck = 0x06;

struct Message {
  enum class Command { Open, ToggleMic };
  Command command = Command::Open;
  QStringList urls;
  QString activationToken;
  friend bool operator==(const Message&, const Message&) = default;
};

QByteArray encode(const Message& message);

struct Parse {
  enum class Status { NeedMore, Bad, Complete };
  Status status = Status::NeedMore;
  Message message;
  QString error;
};

// Reads one message from the start of `data`; Bad says why it never will be one.
Parse parse(const QByteArray& data);

}  // namespace host::hand_over
