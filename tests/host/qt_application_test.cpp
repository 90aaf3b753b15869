// The real Qt backend's window life cycle, offscreen: Qt sends the close
// event while the window still reports itself visible, which no fake does.
#include "platform/qt/qt_application.h"
#include "platform/modifier_flags.h"
#include "platform/qt/qt_window.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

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

TEST(QtApplicationKeys, WithoutX11TheLocalMonitorSeesTheWindowsOwnModifierKeys) {
  // Offscreen, as on Wayland, there is no global view of the keyboard: the
  // real window's key events feed the local monitor, and no global one exists.
  using namespace platform::modifier_flags;
  platform::qt::QtApplication application;
  auto* window = static_cast<platform::qt::QtWindow*>(application.createWindow());
  window->bringToFront();
  testing_support::drainEvents();
  QList<quint64> seen;
  EXPECT_FALSE(application.addGlobalMonitorForFlagsChanged([](const platform::FlagsChangedEvent&) {}));
  ASSERT_TRUE(application.addLocalMonitorForFlagsChanged(
      [&](const platform::FlagsChangedEvent& event) { seen.append(event.modifierFlags); }));
  QWindow* handle = window->windowHandle();
  ASSERT_NE(handle, nullptr);
  QTest::keyPress(handle, Qt::Key_Control);
  QTest::keyPress(handle, Qt::Key_Shift, Qt::ControlModifier);
  QTest::keyPress(handle, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);  // not a modifier: no event
  QTest::keyRelease(handle, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyRelease(handle, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(seen, (QList<quint64>{kControl, kControl | kShift, kControl, 0}));
}

TEST(QtWindowActivation, TheTokenIsLeftToNoProgramStartedLater) {
  // Offscreen, as on Wayland, Qt takes the token from XDG_ACTIVATION_TOKEN
  // when the window is activated; the offscreen platform never clears it.
  qunsetenv("XDG_ACTIVATION_TOKEN");
  platform::qt::QtApplication application;
  auto* window = static_cast<platform::qt::QtWindow*>(application.createWindow());
  window->bringToFront();
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) << "no token, nothing set";
  window->bringToFront(QStringLiteral("token-from-a-later-start"));
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN")) << "a used token stays for later children";
}

}  // namespace
