#pragma once
// The meeting screen's end of the host channel ("ru.korvel.meet/hotkey",
// which carries the chord, deep links and notification taps, and takes the
// microphone state back to the tray), and what a deep link opens.

#include "engine/method_channel.h"

#include <QCoro/QCoroTask>
#include <QUrl>

#include <memory>
#include <optional>

namespace app {

class WebViewScreenState;

class HostMessages {
 public:
  explicit HostMessages(WebViewScreenState& screen) : screen_(screen) {}

  // Attaches the handler and tells the host the UI layer is ready.
  QCoro::Task<void> _initDeepLinks();
  // Leaves the host channel without a handler on the UI side.
  void detach();

  QCoro::Task<void> handleHostMessage(engine::MethodCall call, engine::MethodChannel::Reply reply);
  void _handleDeepLink(const QUrl& uri);

  // Reports the page's microphone state to the host (the tray icon).
  QCoro::Task<void> _updateMicStatus(bool muted);
  // Reports whether the page shows the screen (the tray's mark, the notification).
  QCoro::Task<void> _updateScreenShareStatus(bool sharing);

 private:
  void attach();
  engine::MethodChannel& hostChannel();

  WebViewScreenState& screen_;
  std::unique_ptr<engine::MethodChannel> hostChannel_;
};

}  // namespace app
