#pragma once
// What the program builds at start (one delegate, one main window, the
// delegate's reference to it) and the launch sequence, in the order the
// program runs them. The program and every host test go through here, so a
// test cannot pass on an order the program does not use.

#include "host/app_delegate.h"
#include "host/main_window.h"

#include <memory>

namespace host {

struct LaunchedHost {
  std::shared_ptr<AppDelegate> delegate;
  std::unique_ptr<MainWindow> window;
};

// Builds the delegate and the main window on `application`, loads the UI
// library from `uiLibrary` into the window, and finishes launching. Whatever
// the UI layer sends while it starts finds the host's handlers in place.
LaunchedHost launchHost(platform::Application& application, platform::SystemLog& log,
                        std::shared_ptr<plugins::PushMessaging> push, const QString& uiLibrary);

}  // namespace host
