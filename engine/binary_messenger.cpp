/*
 * Carries byte messages between two connected ends through the event loop of the pair that owns
 * them. A send queues a delivery to the peer, which looks up the channel's handler; the handler's
 * answer is queued in turn before it reaches the sender. Both ends must be connected before the
 * first send, since delivery goes straight through the peer pointer.
 */
#include "engine/binary_messenger.h"

#include <QTimer>

namespace engine {

class MessengerPair::End : public BinaryMessenger {
 public:
  explicit End(MessengerPair* owner) : owner_(owner) {}
  void connectTo(End* peer) { peer_ = peer; }

  void send(const QString& channel, const QByteArray& message, ReplyCallback onReply) override {
    // Queued on the owner: a destroyed pair drops what was still in flight.
    QMetaObject::invokeMethod(
        owner_, [peer = peer_, self = this, channel, message, onReply = std::move(onReply)]() mutable {
          peer->deliver(channel, message, self, std::move(onReply));
        },
        Qt::QueuedConnection);
  }

  void setMessageHandler(const QString& channel, MessageHandler handler) override {
    if (handler)
      handlers_[channel] = std::move(handler);
    else
      handlers_.erase(channel);
  }

 private:
  // The handler is looked up on delivery, so one installed after the send but before its turn
  // still gets the message.
  void deliver(const QString& channel, const QByteArray& message, End* sender, ReplyCallback onReply) {
    auto replyLater = [owner = owner_, onReply](std::optional<QByteArray> reply) {
      // A send without a reply callback queues nothing for the answer, so a handler may respond
      // regardless.
      if (!onReply) return;
      QMetaObject::invokeMethod(owner, [onReply, reply = std::move(reply)] { onReply(reply); },
                                Qt::QueuedConnection);
    };
    const auto it = handlers_.find(channel);
    if (it == handlers_.end()) {
      replyLater(std::nullopt);
      return;
    }
    // Copy: the handler may replace itself while it runs.
    MessageHandler handler = it->second;
    handler(message, [replyLater](const QByteArray& reply) { replyLater(reply); });
  }

  MessengerPair* owner_;
  End* peer_ = nullptr;
  std::map<QString, MessageHandler> handlers_;
};

MessengerPair::MessengerPair(QObject* parent)
    : QObject(parent), host_(std::make_unique<End>(this)), ui_(std::make_unique<End>(this)) {
  host_->connectTo(ui_.get());
  ui_->connectTo(host_.get());
}

MessengerPair::~MessengerPair() = default;

BinaryMessenger& MessengerPair::hostEnd() { return *host_; }
BinaryMessenger& MessengerPair::uiEnd() { return *ui_; }

}  // namespace engine
