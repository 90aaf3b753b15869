/*
 * Publishes each plug-in in the registrar under the type in angle brackets, mostly an interface,
 * so the concrete classes stay out of the header.
 */
#include "plugins/registration.h"

#include "plugins/http/network_http_client.h"
#include "plugins/package_info/package_info.h"
#include "plugins/preferences/settings_preferences.h"
#include "plugins/url_launcher/desktop_url_launcher.h"
#include "plugins/webview/qt/web_engine_factory.h"

#include <QDebug>

namespace plugins {

// The caller chooses the backend, so this entry serves `none` and any other implementation alike.
void registerPushMessagingPlugin(engine::PluginRegistrar& registrar, std::shared_ptr<PushMessaging> backend) {
  registrar.publish<PushMessaging>(std::move(backend));
}

// PackageInfo has no separate interface here: it is published under its own type.
void registerPackageInfoPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish<PackageInfo>(std::make_shared<PackageInfo>());
}

void registerUrlLauncherPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish<UrlLauncher>(std::make_shared<DesktopUrlLauncher>());
}

// The factory is given a function that logs through qInfo; noquote() keeps Qt from putting the
// line in quotation marks and escaping it.
void registerWebViewPlugin(engine::PluginRegistrar& registrar, WebViewDesktop desktop) {
  registrar.publish<WebViewFactory>(std::make_shared<qt::WebEngineFactory>(
      [](const QString& line) { qInfo().noquote() << line; }, std::move(desktop)));
}
void registerPreferencesPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish<PreferencesStore>(std::make_shared<SettingsPreferences>());
}

void registerHttpPlugin(engine::PluginRegistrar& registrar) {
  registrar.publish<HttpClient>(std::make_shared<NetworkHttpClient>());
}

}  // namespace plugins
