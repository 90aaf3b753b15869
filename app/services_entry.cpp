// The meeting screen's entry points into the update and push services.

#include "app/app_context.h"
#include "app/services/update_service.h"
#include "app/webview_screen_state.h"
#include "app/widgets/update_dialog.h"

#include <chrono>

namespace app {

using namespace std::chrono_literals;

QCoro::Task<void> WebViewScreenState::_checkForUpdates() {
  const auto alive = alive_;
  co_await AppContext::current().clock->wait(2s);
  if (!*alive) co_return;
  if (!co_await UpdateService::shouldCheckForUpdates()) co_return;
  const std::optional<UpdateInfo> update = co_await UpdateService::checkForUpdates();
  // Not awaited: the dialog lives on its own.
  if (update && *alive) UpdateDialog::show(screen_, *update);
}

QCoro::Task<void> WebViewScreenState::_initPushNotifications() { co_return; }

}  // namespace app
