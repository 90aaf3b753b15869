/*
 * Registers the UI layer's plug-ins with the engine and owns the process's one push client. The
 * push plug-in gets that shared client, so what the host sets on it and what the UI layer asks of
 * it meet in the same object.
 */
#include "host/plugin_setup.h"

#include "host/push_backend.h"
#include "plugins/registration.h"

namespace host {

std::shared_ptr<plugins::PushMessaging> pushMessaging() {
  // Built on the first call and kept until the process exits; later calls return the same client.
  static const std::shared_ptr<plugins::PushMessaging> client = createPushMessagingBackend();
  return client;
}

void registerPlugins(engine::PluginRegistry& registry, plugins::WebViewDesktop desktop) {
  // Only the plug-ins the UI layer calls are built; each registers under its own key.
  plugins::registerPushMessagingPlugin(registry.registrarForPlugin(QStringLiteral("push_messaging")),
                                       pushMessaging());
  plugins::registerWebViewPlugin(registry.registrarForPlugin(QStringLiteral("webview")), std::move(desktop));
  plugins::registerPackageInfoPlugin(registry.registrarForPlugin(QStringLiteral("package_info")));
  plugins::registerPreferencesPlugin(registry.registrarForPlugin(QStringLiteral("preferences")));
  plugins::registerUrlLauncherPlugin(registry.registrarForPlugin(QStringLiteral("url_launcher")));
  plugins::registerHttpPlugin(registry.registrarForPlugin(QStringLiteral("http")));
}

}  // namespace host
