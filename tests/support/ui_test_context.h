#pragma once
// What every UI-layer test sets up: the debug log caught in a list, a fresh
// context with a fake engine and a clock the test moves. On destruction
// every activity still waiting is run to its end and the log is restored.
// Fixtures derive from it, so their own members (screens) go first.

#include "app/app_context.h"
#include "app/log.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_engine.h"
#include "tests/support/manual_clock.h"

#include <QStringList>

namespace testing_support {

struct UiTestContext {
  QStringList log;
  FakeEngine engine;
  ManualClock clock;

  UiTestContext() {
    app::setLogSink([this](const QString& line) { log.append(line); });
    app::AppContext::current() = {};
    app::AppContext::current().engine = &engine;
    app::AppContext::current().clock = &clock;
  }
  ~UiTestContext() {
    clock.advance(std::chrono::hours(1));
    drainEvents();
    app::setLogSink({});
  }
};

}  // namespace testing_support
