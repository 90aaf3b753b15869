/*
 * Adapts the web view plug-in's requests to the platform's notification server and window, and
 * lets the host listen in on the page. The callbacks hold the application and the window by
 * reference, so both must outlive them.
 */
#include "host/page_desktop.h"

namespace host {

plugins::WebViewDesktop pageDesktop(platform::Application& application, platform::Window& window,
                                    PageEvents events) {
  plugins::WebViewDesktop desktop;
  desktop.notify = [&application, heard = events.notificationShown](const plugins::PageNotificationRequest& request,
                                                                     plugins::PageNotificationHandlers handlers) {
    // The host hears first, then the page. An id of 0 does not count as shown for the host, but
    // the page is still told of it.
    auto shown = [heard, pageShown = std::move(handlers.shown)](uint id) {
      if (id != 0 && heard) heard();
      if (pageShown) pageShown(id);
    };
    application.notificationServer().notify(
        platform::DesktopNotification{request.title, request.body, request.image, request.replacesId, {}, false},
        platform::DesktopNotificationHandlers{std::move(shown), std::move(handlers.clicked),
                                              std::move(handlers.closed), {}});
  };
  desktop.closeNotification = [&application](uint id) { application.notificationServer().close(id); };
  desktop.raiseWindow = [&window](const QString& activationToken) { window.bringToFront(activationToken); };
  // These two go to the plug-in as they are; nothing of the host's is added.
  desktop.audibleChanged = std::move(events.audibleChanged);
  desktop.loadEnded = std::move(events.loadEnded);
  return desktop;
}

}  // namespace host
