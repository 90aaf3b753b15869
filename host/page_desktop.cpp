#include "host/page_desktop.h"

namespace host {

plugins::WebViewDesktop pageDesktop(platform::Application& application, platform::Window& window,
                                    std::function<void(bool)> audibleChanged) {
  plugins::WebViewDesktop desktop;
  desktop.notify = [&application](const plugins::PageNotificationRequest& request,
                                  plugins::PageNotificationHandlers handlers) {
    application.notificationServer().notify(
        platform::DesktopNotification{request.title, request.body, request.image, request.replacesId},
        platform::DesktopNotificationHandlers{std::move(handlers.shown), std::move(handlers.clicked),
                                              std::move(handlers.closed)});
  };
  desktop.closeNotification = [&application](uint id) { application.notificationServer().close(id); };
  desktop.raiseWindow = [&window](const QString& activationToken) { window.bringToFront(activationToken); };
  desktop.audibleChanged = std::move(audibleChanged);
  return desktop;
}

}  // namespace host
