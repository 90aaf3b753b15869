#pragma once
// One end of the engine's message pipe between the native host and the UI layer.
//
// Thread rule: main thread only. Delivery is never synchronous: a message (and
// its reply) reaches the other end on a later turn of the event loop, and
// messages sent from one end arrive in the order they were sent.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace engine {

class BinaryMessenger {
 public:
  // The reply; nullopt when the other end had no handler for the channel.
  using ReplyCallback = std::function<void(std::optional<QByteArray>)>;
  // A handler must call the responder exactly once (a dropped responder
  // leaves the caller waiting).
  using Responder = std::function<void(const QByteArray&)>;
  using MessageHandler = std::function<void(const QByteArray& message, Responder respond)>;

  virtual ~BinaryMessenger() = default;
  virtual void send(const QString& channel, const QByteArray& message, ReplyCallback onReply = {}) = 0;
  // An empty handler removes the channel's handler.
  virtual void setMessageHandler(const QString& channel, MessageHandler handler) = 0;
};

// The two connected ends: the host's and the UI layer's.
class MessengerPair : public QObject {
  Q_OBJECT
 public:
  explicit MessengerPair(QObject* parent = nullptr);
  ~MessengerPair() override;

  BinaryMessenger& hostEnd();
  BinaryMessenger& uiEnd();

 private:
  class End;
  std::unique_ptr<End> host_;
  std::unique_ptr<End> ui_;
};

}  // namespace engine
