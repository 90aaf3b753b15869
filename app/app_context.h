#pragma once
// What the UI layer's parts share: the engine (messenger, view, plug-ins),
// the clock and the start-up flag. Set once by the entry function (or a test).

#include "app/clock.h"
#include "engine/plugin_registry.h"

#include <stdexcept>
#include <string>

namespace app {

struct AppContext {
  engine::Engine* engine = nullptr;
  Clock* clock = nullptr;
  // The push messaging client was initialised at start-up.
  bool firebaseReady = false;

  static AppContext& current();

  // The registered plug-in of an interface, or a std::runtime_error naming it
  // ("no HTTP client is registered") that the caller's failure line carries.
  template <typename Interface>
  std::shared_ptr<Interface> require() const {
    auto plugin = engine ? engine->plugin<Interface>() : nullptr;
    if (!plugin) throw std::runtime_error(std::string("no ") + Interface::kName + " is registered");
    return plugin;
  }
};

}  // namespace app
