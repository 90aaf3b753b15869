// Slow desktop services never block the event loop: the URL launcher's
// handler query and the notification centre's Notify answer on a later turn.
#include "platform/qt/dbus_notification_center.h"
#include "platform/qt/dbus_notification_server.h"
#include "plugins/url_launcher/desktop_url_launcher.h"
#include "tests/support/event_loop.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using testing_support::TestEnvironment;
using testing_support::waitUntil;

namespace {

// The stand-in notification server (tests/support/slow_notification_server.py),
// answering each Notify after `delay` seconds; true once it owns the name.
bool startNotificationServer(QProcess& server, const QString& delay) {
  server.start(QStringLiteral("/usr/bin/python3"),
               {TestEnvironment::instance().sourceDir() + "/tests/support/slow_notification_server.py", delay});
  return waitUntil([&] {
    server.waitForReadyRead(50);
    return server.canReadLine() && server.readLine().startsWith("READY");
  }, 10000);
}

TEST(SlowServices, AHandlerQueryThatTakesSecondsDoesNotBlock) {
  // An xdg-mime that answers after two seconds, first on PATH.
  QTemporaryDir bin;
  const QString marker = bin.filePath("answered");
  QFile script(bin.filePath("xdg-mime"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(QStringLiteral("#!/bin/sh\nsleep 2\necho handler.desktop\ntouch '%1'\n").arg(marker).toUtf8());
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", bin.path().toUtf8() + ':' + path);

  plugins::DesktopUrlLauncher launcher;
  std::optional<bool> answer;
  [](plugins::DesktopUrlLauncher& l, std::optional<bool>& out) -> QCoro::Task<void> {
    const QUrl url(QStringLiteral("https://meet.korvel.ru/d.dmg"));
    out = co_await l.canLaunch(url);
  }(launcher, answer);
  // Back on the event loop while the query still runs.
  EXPECT_FALSE(answer.has_value());
  EXPECT_FALSE(QFile::exists(marker));
  ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 10000));
  EXPECT_TRUE(*answer);
  qputenv("PATH", path);
}

TEST(SlowServices, ANotificationServerThatTakesSecondsDoesNotBlock) {
  QProcess server;
  ASSERT_TRUE(startNotificationServer(server, "2"));

  platform::qt::DBusNotificationServer notificationServer;
  platform::qt::DBusNotificationCenter center(notificationServer, [] { return false; });
  center.deliver({QStringLiteral("Title"), QStringLiteral("Body"), {}, {}});
  // Back on the event loop before the server answered.
  EXPECT_FALSE(server.canReadLine());
  EXPECT_TRUE(center.shown().empty());
  ASSERT_TRUE(waitUntil([&] { return !center.shown().empty(); }, 10000));
  EXPECT_EQ(center.shown().begin()->second.title, "Title");
  server.kill();
  server.waitForFinished();
}

TEST(NotificationServer, AButtonBesideTheClickReachesItsOwnHandler) {
  QProcess server;
  ASSERT_TRUE(startNotificationServer(server, "0"));
  platform::qt::DBusNotificationServer notificationServer;
  uint id = 0;
  int clicks = 0, acts = 0;
  platform::DesktopNotificationHandlers handlers;
  handlers.shown = [&](uint shown) { id = shown; };
  handlers.clicked = [&](const QString&) { ++clicks; };
  handlers.acted = [&] { ++acts; };
  notificationServer.notify({QStringLiteral("Экран показывается"), QStringLiteral("Body"), {}, 0,
                             QStringLiteral("Остановить показ"), true},
                            handlers);
  ASSERT_TRUE(waitUntil([&] { return id != 0; }, 10000));
  QByteArray answered;
  ASSERT_TRUE(waitUntil([&] {
    server.waitForReadyRead(50);
    while (server.canReadLine()) answered = server.readLine();
    return answered.startsWith("ANSWERED");
  }, 10000));
  // The click and the button, each under its key; it stays until the program closes it.
  EXPECT_TRUE(answered.contains(R"("actions": ["default", "Открыть", "action", "Остановить показ"])"))
      << answered.toStdString();
  EXPECT_TRUE(answered.contains(R"("resident": true)")) << answered.toStdString();
  EXPECT_TRUE(answered.contains(R"("timeout": 0)")) << answered.toStdString();

  auto press = [](uint which, const QString& key) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
        "InvokeForTest");
    call << which << key;
    QDBusConnection::sessionBus().call(call);
  };
  press(id, "action");
  ASSERT_TRUE(waitUntil([&] { return acts == 1; }, 5000));
  EXPECT_EQ(clicks, 0);
  press(id, "default");
  ASSERT_TRUE(waitUntil([&] { return clicks == 1; }, 5000));
  // Another program's notification: its buttons are not ours.
  press(id + 100, "action");
  testing_support::drainEvents();
  QTest::qWait(200);
  EXPECT_EQ(acts, 1);
  server.kill();
  server.waitForFinished();
}

}  // namespace
