// The real Qt backend's window life cycle, offscreen: Qt sends the close
// event while the window still reports itself visible, which no fake does.
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_window.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

struct RecordingDelegate : platform::ApplicationDelegate {
  QStringList steps;
  void applicationDidFinishLaunching() override {}
  bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
  void applicationWillTerminate() override { steps.append("willTerminate"); }
  void applicationDidRegisterForRemoteNotifications(const QByteArray&) override {}
  void applicationDidFailToRegisterForRemoteNotifications(const QString&, const QString&) override {}
};

TEST(QtApplicationWindows, ClosingTheOnlyVisibleWindowTerminates) {
  platform::qt::QtApplication application;
  RecordingDelegate delegate;
  application.setDelegate(&delegate);
  auto* window = static_cast<platform::qt::QtWindow*>(application.createWindow());
  window->show();
  testing_support::drainEvents();
  ASSERT_TRUE(window->isVisible());
  window->close();
  EXPECT_EQ(delegate.steps, QStringList{"willTerminate"});
  application.setDelegate(nullptr);
}

TEST(QtApplicationWindows, ClosingOneOfTwoVisibleWindowsDoesNotTerminate) {
  platform::qt::QtApplication application;
  RecordingDelegate delegate;
  application.setDelegate(&delegate);
  auto* first = static_cast<platform::qt::QtWindow*>(application.createWindow());
  auto* second = static_cast<platform::qt::QtWindow*>(application.createWindow());
  first->show();
  second->show();
  testing_support::drainEvents();
  first->close();
  EXPECT_TRUE(delegate.steps.isEmpty());
  second->close();
  EXPECT_EQ(delegate.steps, QStringList{"willTerminate"});
  application.setDelegate(nullptr);
}

TEST(QtWindowActivation, TheTokenReachesQtAtTheMomentOfActivationAndNotBefore) {
  // Offscreen, as on Wayland, Qt takes the token from XDG_ACTIVATION_TOKEN when the window is activated.
  qunsetenv("XDG_ACTIVATION_TOKEN");
  platform::qt::QtApplication application;
  auto* window = static_cast<platform::qt::QtWindow*>(application.createWindow());
  window->makeKeyAndOrderFront();
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) << "no token, nothing set";
  window->makeKeyAndOrderFront(QStringLiteral("token-from-a-later-start"));
  EXPECT_EQ(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), "token-from-a-later-start");
  EXPECT_TRUE(window->isVisible());
  qunsetenv("XDG_ACTIVATION_TOKEN");
}

}  // namespace
