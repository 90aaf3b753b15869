#pragma once
// The host's end of the host channel: answers the UI layer's calls (its
// readiness, the page's microphone state) and sends it the chord, deep links
// and notification clicks. A link or a click that comes before the UI layer
// is ready waits (only the last of each) and goes when it is.
// Main thread only.

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "platform/system_log.h"

#include <QCborMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace host {

class HostChannelEnd : public std::enable_shared_from_this<HostChannelEnd> {
 public:
  struct Handlers {
    // The UI layer said it listens (each time it says so).
    std::function<void()> ready;
    // The page reported its microphone state.
    std::function<void(bool muted)> micStatus;
    // The page started or stopped showing the screen.
    std::function<void(bool sharing)> screenShareStatus;
  };

  HostChannelEnd(platform::SystemLog& log, Handlers handlers);

  // Opens the channel on the engine's host end of the messenger.
  void open(engine::BinaryMessenger& messenger);
  bool isOpen() const { return channel_ != nullptr; }
  bool isReady() const { return ready_; }

  // The chord, as the page's toggle: sent whenever the channel is open (the
  // UI layer drops it while no page is there). False when it is not open.
  bool sendChord();
  void sendDeepLink(const QString& url);
  void sendNotificationClick(const QCborMap& userInfo);
  // Said only to a UI layer that is ready: before that, no load has failed yet.
  void sendNetworkReturned();
  // The person asked to stop showing the screen; false when the channel is not open.
  bool sendStopScreenShare();

  // What waits for readiness, for tests.
  const std::optional<QString>& pendingDeepLinkUrl() const { return pendingDeepLinkUrl_; }
  const std::optional<QCborMap>& pendingNotification() const { return pendingNotification_; }

 private:
  void handle(const engine::MethodCall& call, const engine::MethodChannel::Reply& reply);
  void becomeReady();
  bool canDeliver() const { return ready_ && channel_; }

  platform::SystemLog& log_;
  Handlers handlers_;
  std::unique_ptr<engine::MethodChannel> channel_;
  bool ready_ = false;
  std::optional<QString> pendingDeepLinkUrl_;
  std::optional<QCborMap> pendingNotification_;
};

}  // namespace host
