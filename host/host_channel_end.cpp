/*
 * Connects the host to the UI layer over one method channel: incoming calls go through handle() to
 * the handlers, outgoing sends become invokeMethod calls. ready_ starts false and is set by the UI
 * layer's ready call; canDeliver() needs it and an open channel. Until then a link and a click
 * wait in one slot each and a network notice is dropped, while the chord and the stop request need
 * only the channel. becomeReady() empties the slots.
 */
#include "host/host_channel_end.h"

#include "common/host_channel.h"
#include "host/texts.h"

namespace host {
namespace host_channel = common::host_channel;

HostChannelEnd::HostChannelEnd(platform::SystemLog& log, Handlers handlers) : log_(log), handlers_(std::move(handlers)) {}

void HostChannelEnd::open(engine::BinaryMessenger& messenger) {
  channel_ = std::make_unique<engine::MethodChannel>(messenger, QString::fromLatin1(host_channel::kName));
  // The weak reference needs a shared_ptr owner before open() runs; without one, calls take the
  // fallback branch.
  channel_->setMethodCallHandler(
      [weak = weak_from_this()](const engine::MethodCall& call, const engine::MethodChannel::Reply& reply) {
        if (auto self = weak.lock()) {
          self->handle(call, reply);
          return;
        }
        // The host is going: what needs nothing of it is still answered.
        if (call.method == host_channel::kUpdateMicStatus || call.method == host_channel::kFlutterReady ||
            call.method == host_channel::kUpdateScreenShareStatus)
          reply(engine::MethodResult::success());
        else
          reply(engine::MethodResult::notImplemented());
      });
}

void HostChannelEnd::handle(const engine::MethodCall& call, const engine::MethodChannel::Reply& reply) {
  if (call.method == host_channel::kUpdateMicStatus) {
    // An argument that is no map, or a muted value that is no boolean, leaves the handler
    // uncalled, yet the call still gets a success reply.
    const QCborValue muted = call.argument.isMap() ? call.argument.toMap().value(host_channel::kMuted) : QCborValue();
    if (muted.isBool() && handlers_.micStatus) handlers_.micStatus(muted.toBool());
    reply(engine::MethodResult::success());
    return;
  }
  if (call.method == host_channel::kUpdateScreenShareStatus) {
    const QCborValue sharing =
        call.argument.isMap() ? call.argument.toMap().value(host_channel::kSharing) : QCborValue();
    if (sharing.isBool() && handlers_.screenShareStatus) handlers_.screenShareStatus(sharing.toBool());
    reply(engine::MethodResult::success());
    return;
  }
  if (call.method == host_channel::kFlutterReady) {
    // Waiting messages go out before the reply to this call.
    becomeReady();
    reply(engine::MethodResult::success());
    return;
  }
  reply(engine::MethodResult::notImplemented());
}

void HostChannelEnd::becomeReady() {
  // Set before the ready handler runs, so a link or click sent from that handler goes out directly
  // instead of into a slot. A repeated ready call runs the handler again but finds the slots
  // empty.
  ready_ = true;
  log_.write(texts::kFlutterReady);
  if (handlers_.ready) handlers_.ready();
  // Each slot is emptied before its message goes out, so it never delivers twice.
  if (auto url = std::exchange(pendingDeepLinkUrl_, std::nullopt))
    channel_->invokeMethod(host_channel::kOnDeepLink, host_channel::deepLinkArgument(*url));
  if (auto info = std::exchange(pendingNotification_, std::nullopt))
    channel_->invokeMethod(host_channel::kOnNotification, *info);
}

bool HostChannelEnd::sendChord() {
  if (!channel_) return false;
  channel_->invokeMethod(host_channel::kOnHotkey, host_channel::hotkeyArgument());
  return true;
}

void HostChannelEnd::sendDeepLink(const QString& url) {
  if (canDeliver())
    channel_->invokeMethod(host_channel::kOnDeepLink, host_channel::deepLinkArgument(url));
  else
    pendingDeepLinkUrl_ = url;
}

void HostChannelEnd::sendNetworkReturned() {
  if (canDeliver()) channel_->invokeMethod(host_channel::kOnNetworkReturned);
}

bool HostChannelEnd::sendStopScreenShare() {
  if (!channel_) return false;
  channel_->invokeMethod(host_channel::kOnStopScreenShare);
  return true;
}

void HostChannelEnd::sendNotificationClick(const QCborMap& userInfo) {
  if (canDeliver())
    channel_->invokeMethod(host_channel::kOnNotification, userInfo);
  else
    pendingNotification_ = userInfo;
}

}  // namespace host
