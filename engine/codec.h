#pragma once
// The channels' standard method codec: CBOR (RFC 8949) through QCborValue.
//
// A call is encoded as the array [method, argument]. A reply is [0, value] for
// success, [1, code, message, details] for an error, and an empty message for
// "not implemented". Decoding never throws; malformed input gives an error text.

#include <QByteArray>
#include <QCborValue>
#include <QString>

#include <optional>

namespace engine {

struct MethodCall {
  QString method;
  QCborValue argument;
};

struct MethodError {
  QString code;
  QString message;
  QCborValue details;
};

class MethodResult {
 public:
  enum class Kind { Success, Error, NotImplemented };

  static MethodResult success(QCborValue value = QCborValue(nullptr));
  static MethodResult error(QString code, QString message, QCborValue details = QCborValue(nullptr));
  static MethodResult notImplemented();

  Kind kind() const { return kind_; }
  bool isSuccess() const { return kind_ == Kind::Success; }
  const QCborValue& value() const { return value_; }
  const MethodError& error() const { return error_; }

 private:
  Kind kind_ = Kind::NotImplemented;
  QCborValue value_;
  MethodError error_;
};

// Decoding result: a value, or the reason the input was refused.
template <typename T>
struct Decoded {
  std::optional<T> value;
  QString error;
  explicit operator bool() const { return value.has_value(); }
};

namespace codec {

// Messages larger than this are refused unread.
inline constexpr qsizetype kMaxMessageSize = 16 * 1024 * 1024;

QByteArray encodeValue(const QCborValue& value);
Decoded<QCborValue> decodeValue(const QByteArray& bytes);

QByteArray encodeMethodCall(const MethodCall& call);
Decoded<MethodCall> decodeMethodCall(const QByteArray& bytes);

QByteArray encodeResult(const MethodResult& result);
Decoded<MethodResult> decodeResult(const QByteArray& bytes);

}  // namespace codec
}  // namespace engine
