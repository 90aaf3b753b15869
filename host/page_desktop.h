#pragma once
// What the web view plug-in gets from the desktop, built from the platform
// layer: the notification server for the page's notifications and a way to
// bring the main window forward.

#include "platform/application.h"
#include "plugins/webview/web_view_desktop.h"

namespace host {

// What the host hears of the page.
struct PageEvents {
  // The page starts or stops playing sound.
  std::function<void(bool audible)> audibleChanged;
  // One of the page's notifications reached the desktop.
  std::function<void()> notificationShown;
  // One of the page's loads ended, shown or failed.
  std::function<void(bool failed)> loadEnded;
};

plugins::WebViewDesktop pageDesktop(platform::Application& application, platform::Window& window,
                                    PageEvents events = {});

}  // namespace host
