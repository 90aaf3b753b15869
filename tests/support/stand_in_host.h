#pragma once
// The host as the program builds it (host::launchHost)
// on a chosen application backend, with the test standing in for the UI
// layer's end of the host channel: no UI library is loaded.

#include "host/host_launch.h"
#include "common/host_channel.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/event_loop.h"

#include <QCborMap>

namespace testing_support {

template <typename Application>
struct StandInHost {
  Application app;
  platform::fake::FakeSystemLog log;
  std::shared_ptr<host::AppDelegate> delegate;
  std::unique_ptr<host::MainWindow> window;
  std::unique_ptr<engine::MethodChannel> ui;
  // What the host sent to the UI layer's end.
  QList<engine::MethodCall> received;

  // `prepare` sets the application up before launching (a desktop without a tray, say).
  explicit StandInHost(std::shared_ptr<plugins::PushMessaging> push = {},
                       const std::function<void(Application&)>& prepare = {}) {
    if (prepare) prepare(app);
    host::LaunchedHost host = host::launchHost(app, log, std::move(push), QStringLiteral("/nonexistent.so"));
    delegate = std::move(host.delegate);
    window = std::move(host.window);
    ui = std::make_unique<engine::MethodChannel>(window->engineController()->engine().messenger(),
                                                 QString::fromLatin1(common::host_channel::kName));
    ui->setMethodCallHandler([this](const engine::MethodCall& call, const engine::MethodChannel::Reply& reply) {
      received.append(call);
      reply(engine::MethodResult::success());
    });
    drainEvents();
    log.lines.clear();  // the missing UI library's line
    log.severities.clear();
  }

  // Calls the host as the UI layer does and returns its reply.
  engine::MethodResult call(const QString& method, const QCborValue& argument = QCborValue(nullptr)) {
    std::optional<engine::MethodResult> result;
    ui->invokeMethod(method, argument, [&](const engine::MethodResult& r) { result = r; });
    drainEvents();
    return result.value_or(engine::MethodResult::error(QStringLiteral("none"), QStringLiteral("no reply")));
  }

  // How many "onHotkey" calls with the chord's argument the UI end received.
  int hotkeys() const {
    const QCborValue chord(common::host_channel::hotkeyArgument());
    return int(std::count_if(received.begin(), received.end(), [&](const engine::MethodCall& c) {
      return c.method == common::host_channel::kOnHotkey && c.argument == chord;
    }));
  }
};

}  // namespace testing_support
