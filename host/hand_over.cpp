/*
 * Packs a message into a length-prefixed frame and reads it back from a buffer that may still be
 * growing. parse() judges the header as its bytes come in, returns NeedMore while the data could
 * still become a message, and decodes the payload only once the buffer holds exactly one frame.
 * Both directions share the key names below, so changing a key or the type of its value affects
 * both.
 */
#include "host/hand_over.h"

#include "engine/codec.h"

#include <QCborArray>
#include <QCborMap>
#include <QtEndian>

namespace host::hand_over {
namespace {

const QString kCommand = QStringLiteral("command");
const QString kUrls = QStringLiteral("urls");
const QString kToken = QStringLiteral("activationToken");

Parse bad(const QString& why) { return Parse{Parse::Status::Bad, {}, why}; }

}  // namespace

QByteArray encode(const Message& message) {
  QCborArray urls;
  for (const QString& url : message.urls) urls.append(url);
  const QByteArray payload = engine::codec::encodeValue(QCborMap{
      {kCommand, message.command == Message::Command::ToggleMic ? QStringLiteral("toggle-mic") : QStringLiteral("open")},
      {kUrls, urls},
      {kToken, message.activationToken}});
  // The length 4 leaves out the terminating zero of kMagic.
  QByteArray frame(kMagic, 4);
  frame.append(char(kVersion));
  char length[4];
  // A payload of 300 bytes gives 00 00 01 2C and a frame of 309 bytes.
  qToBigEndian(quint32(payload.size()), length);
  frame.append(length, 4);
  return frame + payload;
}

Parse parse(const QByteArray& data) {
  // Compares only what has arrived: empty data or "KM" goes on waiting, "KX" is Bad at once.
  const qsizetype magicBytes = std::min<qsizetype>(data.size(), 4);
  if (data.left(magicBytes) != QByteArray(kMagic, magicBytes)) return bad(QStringLiteral("not a hand-over message"));
  if (data.size() >= 5 && quint8(data.at(4)) != kVersion)
    return bad(QStringLiteral("unsupported hand-over version %1").arg(quint8(data.at(4))));
  if (data.size() < kHeaderSize) return {};
  const quint32 length = qFromBigEndian<quint32>(data.constData() + 5);
  // Checked before waiting for the payload, so an oversized claim is refused from the nine header
  // bytes alone; 65536 still passes.
  if (length > kMaxPayload) return bad(QStringLiteral("hand-over message too large (%1 bytes)").arg(length));
  if (data.size() < kHeaderSize + qsizetype(length)) return {};
  if (data.size() > kHeaderSize + qsizetype(length)) return bad(QStringLiteral("bytes after the hand-over message"));

  const auto decoded = engine::codec::decodeValue(data.mid(kHeaderSize, length));
  if (!decoded) return bad(decoded.error);
  if (!decoded.value->isMap()) return bad(QStringLiteral("the hand-over payload is not a map"));
  const QCborMap map = decoded.value->toMap();
  Message message;
  const QCborValue command = map.value(kCommand);
  if (command == QCborValue(QStringLiteral("open")))
    message.command = Message::Command::Open;
  else if (command == QCborValue(QStringLiteral("toggle-mic")))
    message.command = Message::Command::ToggleMic;
  else
    return bad(QStringLiteral("unknown hand-over command"));
  const QCborValue urls = map.value(kUrls);
  if (!urls.isArray()) return bad(QStringLiteral("the hand-over URLs are not a list"));
  for (const QCborValue& url : urls.toArray()) {
    if (!url.isString()) return bad(QStringLiteral("a hand-over URL is not text"));
    message.urls.append(url.toString());
  }
  const QCborValue token = map.value(kToken);
  // The token may be missing and then reads as an empty string, whereas a missing URL list is Bad.
  if (!token.isUndefined() && !token.isString()) return bad(QStringLiteral("the activation token is not text"));
  message.activationToken = token.toString();
  return Parse{Parse::Status::Complete, std::move(message), {}};
}

}  // namespace host::hand_over
