#include "host/host_launch.h"

namespace host {

LaunchedHost launchHost(platform::Application& application, platform::SystemLog& log,
                        std::shared_ptr<plugins::PushMessaging> push, const QString& uiLibrary) {
  LaunchedHost host;
  host.delegate = std::make_shared<AppDelegate>(application, log, std::move(push));
  host.window = std::make_unique<MainFlutterWindow>(
      application, uiLibrary, [&log](const QString& line, engine::LogLevel level) {
        static constexpr platform::LogSeverity kSeverity[] = {platform::LogSeverity::Debug, platform::LogSeverity::Info,
                                                             platform::LogSeverity::Warning, platform::LogSeverity::Error};
        log.write(line, kSeverity[int(level)]);
      });
  host.window->awakeFromNib();
  host.delegate->setMainFlutterWindow(host.window.get());
  application.setDelegate(host.delegate.get());
  host.delegate->applicationDidFinishLaunching();
  return host;
}

}  // namespace host
