// What the host relies on of the application, checked on the real Qt backend
// (offscreen, as on Wayland: no global view of the keyboard) and on the fake
// the logic tests use, so that a test on the fake means the same on the real one.
#include "platform/fake/fake_platform.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_window.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace {

// Counts the termination notices. Answering true for the last closed window is what lets closing
// windows end the application in the tests below.
struct RecordingDelegate : platform::ApplicationDelegate {
  int willTerminate = 0;
  void applicationDidFinishLaunching() override {}
  bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
  void applicationWillTerminate() override { ++willTerminate; }
  void applicationDidRegisterForRemoteNotifications(const QByteArray&) override {}
  void applicationDidFailToRegisterForRemoteNotifications(const QString&, const QString&) override {}
};

// How each backend runs its later turns and how the user closes a window.
struct RealBackend {
  platform::qt::QtApplication application;
  void noGlobalMonitor() {}  // offscreen already has none
  void laterTurns() { testing_support::drainEvents(); }
  platform::Window* openWindow() {
    auto* window = application.createWindow();
    window->show();
    testing_support::drainEvents();
    return window;
  }
  // The cast holds only for windows made by this backend's own application.
  void close(platform::Window* window) { static_cast<platform::qt::QtWindow*>(window)->close(); }
};

struct FakeBackend {
  platform::fake::FakeApplication application;
  // The fake can have a global monitor, so it is switched off here to match the offscreen
  // platform.
  void noGlobalMonitor() { application.hasGlobalKeyboardMonitor = false; }
  void laterTurns() { application.runMainQueue(); }
  platform::Window* openWindow() {
    auto* window = application.createWindow();
    window->show();
    return window;
  }
  void close(platform::Window* window) { application.closeWindow(window); }
};

// Each test body is compiled once per backend and reaches it only through the operations both
// backends offer, so a further backend needs the same set. Members are reached through this->
// because the base class depends on the template parameter.
template <typename Backend>
class ApplicationContract : public ::testing::Test {
 protected:
  // The delegate is declared after the backend and so destroyed before it. Clearing the pointer
  // first keeps the application from calling a dead delegate while it is torn down.
  ~ApplicationContract() override { backend.application.setDelegate(nullptr); }
  Backend backend;
  RecordingDelegate delegate;
};

using Backends = ::testing::Types<RealBackend, FakeBackend>;
TYPED_TEST_SUITE(ApplicationContract, Backends);

// The first task queues another while it runs. That one must go behind the second task, which was
// already waiting, rather than run nested or jump ahead.
TYPED_TEST(ApplicationContract, QueuedTasksRunOnALaterTurnInOrder) {
  QStringList ran;
  this->backend.application.postToMainQueue([&] {
    ran.append("first");
    this->backend.application.postToMainQueue([&] { ran.append("queued by the first"); });
  });
  this->backend.application.postToMainQueue([&] { ran.append("second"); });
  EXPECT_TRUE(ran.isEmpty());
  // This must also run tasks that were queued during the call, or the third entry would be
  // missing.
  this->backend.laterTurns();
  EXPECT_EQ(ran, QStringList({"first", "second", "queued by the first"}));
}

TYPED_TEST(ApplicationContract, TerminatingAsksTheDelegateOnce) {
  this->backend.application.setDelegate(&this->delegate);
  this->backend.application.terminate();
  // A repeated request must not reach the delegate again, so its cleanup runs once.
  this->backend.application.terminate();
  EXPECT_EQ(this->delegate.willTerminate, 1);
}

TYPED_TEST(ApplicationContract, OnlyClosingTheLastOpenWindowTerminates) {
  this->backend.application.setDelegate(&this->delegate);
  platform::Window* first = this->backend.openWindow();
  platform::Window* second = this->backend.openWindow();
  this->backend.close(first);
  // One window is still open, so the count must stay 0 here and reach 1 only after the second
  // close.
  EXPECT_EQ(this->delegate.willTerminate, 0);
  this->backend.close(second);
  EXPECT_EQ(this->delegate.willTerminate, 1);
}

TYPED_TEST(ApplicationContract, TheLocalMonitorExistsWithoutAGlobalOneAndTokensAreNeverReused) {
  this->backend.noGlobalMonitor();
  auto& application = this->backend.application;
  // A missing monitor is reported by an empty result, not by a token that never fires.
  EXPECT_FALSE(application.addGlobalMonitorForFlagsChanged([](const platform::FlagsChangedEvent&) {}));
  const std::optional<int> first = application.addLocalMonitorForFlagsChanged([](const platform::FlagsChangedEvent&) {});
  ASSERT_TRUE(first);
  // The first token is given back before the second is requested. An implementation that recycled
  // freed numbers would hand out the same one again, and a late removal by the old holder would
  // then remove someone else's monitor.
  application.removeMonitor(*first);
  const std::optional<int> second = application.addLocalMonitorForFlagsChanged([](const platform::FlagsChangedEvent&) {});
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  application.removeMonitor(*second);
}

}  // namespace
