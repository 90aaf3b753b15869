// The meeting screen's entry points into the update and push services.

#include "app/app_context.h"
#include "app/webview_screen_state.h"

#include <chrono>

namespace app {

using namespace std::chrono_literals;

QCoro::Task<void> WebViewScreenState::_checkForUpdates() {
  const auto alive = alive_;
  co_await AppContext::current().clock->wait(2s);
  if (!*alive) co_return;
}

QCoro::Task<void> WebViewScreenState::_initPushNotifications() { co_return; }

}  // namespace app
