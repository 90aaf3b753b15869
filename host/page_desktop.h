#pragma once
// What the web view plug-in gets from the desktop, built from the platform
// layer: the notification server for the page's notifications and a way to
// bring the main window forward.

#include "platform/application.h"
#include "plugins/webview/web_view_desktop.h"

namespace host {

// `audibleChanged` hears when the page starts or stops playing sound.
plugins::WebViewDesktop pageDesktop(platform::Application& application, platform::Window& window,
                                    std::function<void(bool audible)> audibleChanged = {});

}  // namespace host
