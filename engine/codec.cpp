/*
 * Turns method calls and their results into CBOR bytes and back. Both decoders go through
 * decodeValue, so size, syntax and trailing bytes are checked before the array's shape. A refusal
 * comes back as an empty Decoded with its reason. "Not implemented" travels as zero bytes, which
 * decodeResult must recognise first, because decodeValue refuses empty input.
 */
#include "engine/codec.h"

#include <QCborArray>
#include <QCborStreamReader>

namespace engine {

MethodResult MethodResult::success(QCborValue value) {
  MethodResult r;
  r.kind_ = Kind::Success;
  r.value_ = std::move(value);
  return r;
}

MethodResult MethodResult::error(QString code, QString message, QCborValue details) {
  MethodResult r;
  r.kind_ = Kind::Error;
  r.error_ = {std::move(code), std::move(message), std::move(details)};
  return r;
}

// A default-constructed result already has this kind, so nothing needs setting.
MethodResult MethodResult::notImplemented() { return MethodResult(); }

namespace codec {
namespace {

constexpr qint64 kSuccessTag = 0;
constexpr qint64 kErrorTag = 1;

template <typename T>
Decoded<T> refuse(QString why) {
  return Decoded<T>{std::nullopt, std::move(why)};
}

}  // namespace

QByteArray encodeValue(const QCborValue& value) { return value.toCbor(); }

Decoded<QCborValue> decodeValue(const QByteArray& bytes) {
  // The limit is inclusive: exactly 16777216 bytes are still parsed, one more is refused before a
  // reader is built.
  if (bytes.size() > kMaxMessageSize) return refuse<QCborValue>(QStringLiteral("message too large"));
  if (bytes.isEmpty()) return refuse<QCborValue>(QStringLiteral("empty message"));
  QCborStreamReader reader(bytes);
  // QCborValue's parser limits nesting depth and checks declared lengths
  // against the data present, so hostile input cannot recurse or allocate unbounded.
  QCborValue value = QCborValue::fromCbor(reader);
  if (reader.lastError() != QCborError::NoError)
    return refuse<QCborValue>(QStringLiteral("malformed CBOR: ") + reader.lastError().toString());
  // One value must fill the whole message: for the bytes 01 02 the reader stops at offset 1 while
  // the size is 2, so the input is refused.
  if (reader.currentOffset() != bytes.size())
    return refuse<QCborValue>(QStringLiteral("trailing bytes after the value"));
  return Decoded<QCborValue>{std::move(value), {}};
}

QByteArray encodeMethodCall(const MethodCall& call) {
  return encodeValue(QCborArray{call.method, call.argument});
}

Decoded<MethodCall> decodeMethodCall(const QByteArray& bytes) {
  auto decoded = decodeValue(bytes);
  if (!decoded) return refuse<MethodCall>(decoded.error);
  // toArray gives an empty array for any other type, so it may run before the isArray check.
  const QCborArray array = decoded.value->toArray();
  if (!decoded.value->isArray() || array.size() != 2 || !array.at(0).isString())
    return refuse<MethodCall>(QStringLiteral("not a method call"));
  return Decoded<MethodCall>{MethodCall{array.at(0).toString(), array.at(1)}, {}};
}

QByteArray encodeResult(const MethodResult& result) {
  switch (result.kind()) {
    case MethodResult::Kind::Success:
      return encodeValue(QCborArray{kSuccessTag, result.value()});
    case MethodResult::Kind::Error:
      return encodeValue(QCborArray{kErrorTag, result.error().code, result.error().message,
                                    result.error().details});
    case MethodResult::Kind::NotImplemented:
      break;
  }
  return {};
}

Decoded<MethodResult> decodeResult(const QByteArray& bytes) {
  if (bytes.isEmpty()) return Decoded<MethodResult>{MethodResult::notImplemented(), {}};
  auto decoded = decodeValue(bytes);
  if (!decoded) return refuse<MethodResult>(decoded.error);
  const QCborArray array = decoded.value->toArray();
  if (!decoded.value->isArray() || array.isEmpty() || !array.at(0).isInteger())
    return refuse<MethodResult>(QStringLiteral("not a reply"));
  const qint64 tag = array.at(0).toInteger();
  if (tag == kSuccessTag && array.size() == 2)
    return Decoded<MethodResult>{MethodResult::success(array.at(1)), {}};
  // The message may be null as well as a string; toString then yields an empty one.
  if (tag == kErrorTag && array.size() == 4 && array.at(1).isString() &&
      (array.at(2).isString() || array.at(2).isNull()))
    return Decoded<MethodResult>{
        MethodResult::error(array.at(1).toString(), array.at(2).toString(), array.at(3)), {}};
  // A known tag with the wrong element count ends here too: [0] alone is refused, as is [2, x].
  return refuse<MethodResult>(QStringLiteral("not a reply"));
}

}  // namespace codec
}  // namespace engine
