#pragma once
// What the UI layer's parts share: the engine (messenger, view, plug-ins),
// the clock and the start-up flag. Set once by the entry function (or a test).

#include "app/clock.h"
#include "engine/plugin_registry.h"

namespace app {

struct AppContext {
  engine::Engine* engine = nullptr;
  Clock* clock = nullptr;
  // The push messaging client was initialised at start-up.
  bool firebaseReady = false;

  static AppContext& current();
};

}  // namespace app
