#pragma once
// Registers the platform plug-ins the UI layer calls with the engine.

#include "engine/plugin_registry.h"

namespace host {

void RegisterGeneratedPlugins(engine::PluginRegistry& registry);

}  // namespace host
