/*
 * Declares one entry per plug-in, each publishing one service in the registrar it is given. The
 * push backend and the web view's desktop come from the caller; the other entries need nothing
 * more.
 */
#pragma once
// Registration entries of the platform plug-ins.

#include "engine/plugin_registry.h"
#include "plugins/push/push_messaging.h"
#include "plugins/webview/web_view_desktop.h"

#include <memory>

namespace plugins {

void registerPushMessagingPlugin(engine::PluginRegistrar& registrar, std::shared_ptr<PushMessaging> backend);
void registerWebViewPlugin(engine::PluginRegistrar& registrar, WebViewDesktop desktop);
void registerPackageInfoPlugin(engine::PluginRegistrar& registrar);
void registerPreferencesPlugin(engine::PluginRegistrar& registrar);
void registerUrlLauncherPlugin(engine::PluginRegistrar& registrar);
void registerHttpPlugin(engine::PluginRegistrar& registrar);

}  // namespace plugins
