/*
 * Puts method calls and results on a byte messenger, with the codec on both directions. Callers
 * and handlers see only decoded values. A message or reply that cannot be decoded, or a missing
 * handler, becomes an error result.
 */
#include "engine/method_channel.h"

namespace engine {

MethodChannel::MethodChannel(BinaryMessenger& messenger, QString name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(Handler handler) {
  if (!handler) {
    messenger_.setMessageHandler(name_, {});
    return;
  }
  // The stored lambda holds the handler but not the channel object, so destroying the channel does
  // not uninstall it.
  messenger_.setMessageHandler(
      name_, [handler = std::move(handler)](const QByteArray& message, BinaryMessenger::Responder respond) {
        auto call = codec::decodeMethodCall(message);
        if (!call) {
          respond(codec::encodeResult(MethodResult::error(QStringLiteral("bad-message"), call.error)));
          return;
        }
        handler(*call.value, [respond](const MethodResult& result) { respond(codec::encodeResult(result)); });
      });
}

void MethodChannel::invokeMethod(const QString& method, const QCborValue& argument, ResultCallback onResult) {
  BinaryMessenger::ReplyCallback onReply;
  if (onResult) {
    onReply = [onResult = std::move(onResult), channel = name_](std::optional<QByteArray> reply) {
      // No reply at all means nobody listened; an empty reply is different and decodes to
      // NotImplemented.
      if (!reply) {
        onResult(MethodResult::error(QStringLiteral("missing-handler"),
                                     QStringLiteral("No handler on channel ") + channel));
        return;
      }
      auto result = codec::decodeResult(*reply);
      onResult(result ? *result.value : MethodResult::error(QStringLiteral("bad-reply"), result.error));
    };
  }
  messenger_.send(name_, codec::encodeMethodCall({method, argument}), std::move(onReply));
}

}  // namespace engine
