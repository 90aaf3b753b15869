#pragma once
// Registers the platform plug-ins the UI layer calls with the engine.

#include "engine/plugin_registry.h"
#include "plugins/webview/web_view_desktop.h"

namespace host {

// `desktop` is what the web view plug-in gets from the desktop (see web_view_desktop.h).
void registerPlugins(engine::PluginRegistry& registry, plugins::WebViewDesktop desktop);

}  // namespace host
