#include "app/app_main.h"

#include "app/app_context.h"
#include "app/log.h"
#include "app/meet_app.h"
#include "app/texts.h"
#include "plugins/push/push_messaging.h"

#include <QLayout>
#include <QWidget>

#include <stdexcept>

namespace app {

QCoro::Task<void> main(engine::Engine& engine, std::function<void(MeetApp*)> shown) {
  AppContext& context = AppContext::current();
  context.engine = &engine;
  if (!context.clock) {
    static SystemClock systemClock;
    context.clock = &systemClock;
  }

  try {
    auto push = context.require<plugins::PushMessaging>();
    co_await push->initializeApp();
    context.firebaseReady = true;
    debugLog(texts::kFirebaseReady);
  } catch (const std::exception& error) {
    // No push client on this desktop: an expected condition, not an error.
    debugLog(texts::kFirebaseFailed + QString::fromUtf8(error.what()));
  }

  // The root is shown only now, so the screen reads the final firebaseReady.
  QWidget* view = engine.view();
  auto* root = new MeetApp(view);
  if (view->layout()) view->layout()->addWidget(root);
  if (QWidget* window = view->window()) window->setWindowTitle(root->windowTitle());
  root->show();
  if (shown) shown(root);
}

}  // namespace app

// The library's single entry function: no exception crosses it.
extern "C" __attribute__((visibility("default"))) bool korvel_meet_app_main(engine::Engine* engine) noexcept {
  try {
    app::main(*engine);
    return true;
  } catch (const std::exception& error) {
    app::debugLog(QStringLiteral("UI layer failed to start: ") + QString::fromUtf8(error.what()));
  } catch (...) {
    app::debugLog(QStringLiteral("UI layer failed to start"));
  }
  return false;
}
