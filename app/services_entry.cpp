// The meeting screen's entry points into the update and push services.

#include "app/app_context.h"
#include "app/log.h"
#include "app/services/push_notification_service.h"
#include "app/services/update_service.h"
#include "app/webview_screen_state.h"
#include "app/widgets/update_dialog.h"

#include <chrono>

namespace app {

using namespace std::chrono_literals;

QCoro::Task<void> WebViewScreenState::_checkForUpdates() {
  // The coroutine keeps its own copy of the flag: the screen may be destroyed during a wait, and
  // alive_ would go with it. Hence a test of *alive before members are used again.
  const auto alive = alive_;
  co_await AppContext::current().clock->wait(2s);
  if (!*alive) co_return;
  if (!co_await UpdateService::shouldCheckForUpdates()) co_return;
  const std::optional<UpdateInfo> update = co_await UpdateService::checkForUpdates();
  // Not awaited: the dialog lives on its own.
  if (update && *alive) UpdateDialog::show(screen_, *update);
}

QCoro::Task<void> WebViewScreenState::_initPushNotifications() {
  try {
    // The callbacks are static and outlive the screen, so each holds the flag and touches this
    // only while it is true. Both are set before initialize(), whose token loop may deliver a
    // token before it returns.
    PushNotificationService::notificationTapCallback = [this, alive = alive_](const QCborMap& data) {
      if (*alive) notificationTap(data);
    };
    PushNotificationService::tokenCallback = [this, alive = alive_](const QString& token) {
      if (*alive) _injectFCMToken(token);
    };
    co_await PushNotificationService::initialize();
  } catch (const std::exception& error) {
    debugLog(QStringLiteral("Ошибка инициализации push-уведомлений: ") + QString::fromUtf8(error.what()));
  }
}

}  // namespace app
