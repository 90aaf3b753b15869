#pragma once
// The UI layer's entry: initialises the push client, then shows the root.

#include "engine/plugin_registry.h"

#include <QCoro/QCoroTask>

namespace app {

class MeetApp;

// Runs the start-up steps; `shown` receives the root once it is shown.
QCoro::Task<void> main(engine::Engine& engine, std::function<void(MeetApp*)> shown = {});

}  // namespace app
