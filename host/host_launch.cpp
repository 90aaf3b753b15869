/*
 * Builds the delegate and the window, connects each to the other, and only then tells the delegate
 * that launching has finished. The returned struct owns both; the log is captured by reference and
 * has to outlive the window.
 */
#include "host/host_launch.h"

namespace host {

LaunchedHost launchHost(platform::Application& application, platform::SystemLog& log,
                        std::shared_ptr<plugins::PushMessaging> push, const QString& uiLibrary) {
  LaunchedHost host;
  host.delegate = std::make_shared<AppDelegate>(application, log, std::move(push));
  host.window = std::make_unique<MainWindow>(
      application, uiLibrary, [&log](const QString& line, common::LogLevel level) { log.write(line, level); });
  // Weak, so the window's callbacks neither keep the delegate alive nor call it once it is gone.
  const std::weak_ptr<AppDelegate> delegate = host.delegate;
  host.window->setUp({[delegate](bool audible) {
                        if (auto alive = delegate.lock()) alive->pageAudible(audible);
                      },
                      [delegate] {
                        if (auto alive = delegate.lock()) alive->pageNotificationShown();
                      },
                      [delegate](bool failed) {
                        if (auto alive = delegate.lock()) alive->pageLoadEnded(failed);
                      }});
  host.delegate->setMainWindow(host.window.get());
  application.setDelegate(host.delegate.get());
  host.delegate->applicationDidFinishLaunching();
  return host;
}

}  // namespace host
