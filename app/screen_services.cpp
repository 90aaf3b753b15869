/*
 * Runs three jobs beside the page as coroutines: permission requests, a delayed update check and
 * push start-up. Each takes a liveness token before it waits or stores a callback, and tests it
 * before using the screen again. Failures of the permission and push jobs end in a log line and do
 * not reach the caller.
 */
#include "app/screen_services.h"

#include "app/app_context.h"
#include "app/log.h"
#include "app/services/push_notification_service.h"
#include "app/services/update_service.h"
#include "app/texts.h"
#include "app/webview_screen_state.h"
#include "app/widgets/update_dialog.h"
#include "plugins/permissions/permission_service.h"

#include <chrono>

namespace app {

using namespace std::chrono_literals;

QCoro::Task<void> ScreenServices::_requestPermissions() {
  const Liveness::Token alive = screen_.liveness();
  try {
    auto permissions = AppContext::current().require<plugins::PermissionService>();
    // The requests run in turn: if the camera request throws, the microphone is not asked for.
    co_await permissions->request(plugins::PermissionService::Permission::Camera);
    co_await permissions->request(plugins::PermissionService::Permission::Microphone);
    if (alive) screen_.setState({});
  } catch (const std::exception& error) {
    // No run-time permission service exists on this desktop (the page asks
    // the web view for camera and microphone): an expected condition.
    debugLog(texts::kPermissionsFailed + QString::fromUtf8(error.what()));
    if (alive) screen_.setState({});
  }
}

QCoro::Task<void> ScreenServices::_checkForUpdates() {
  const Liveness::Token alive = screen_.liveness();
  co_await AppContext::current().clock->wait(2s);
  // Tested here so a closed screen starts no check, and again before the dialog because the two
  // checks below also wait.
  if (!alive) co_return;
  if (!co_await UpdateService::shouldCheckForUpdates()) co_return;
  const std::optional<UpdateInfo> update = co_await UpdateService::checkForUpdates();
  // Not awaited: the dialog lives on its own.
  if (update && alive) UpdateDialog::show(screen_.screen(), *update);
}

QCoro::Task<void> ScreenServices::_initPushNotifications() {
  try {
    // The service's static callbacks can outlive this object, so each carries its own token and
    // tests it before touching this. Both are set before initialize(), so a tap or token reported
    // during start-up finds them.
    PushNotificationService::notificationTapCallback = [this, alive = screen_.liveness()](const QCborMap& data) {
      if (alive) screen_.notificationTap(data);
    };
    PushNotificationService::tokenCallback = [this, alive = screen_.liveness()](const QString& token) {
      if (alive) screen_.bridge()._injectFCMToken(token);
    };
    co_await PushNotificationService::initialize();
  } catch (const std::exception& error) {
    errorLog(texts::kPushInitFailed + QString::fromUtf8(error.what()));
  }
}

}  // namespace app
