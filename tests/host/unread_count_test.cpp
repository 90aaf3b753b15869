// The unread count: page notifications shown while the window is not the
// active one, on the launcher and the tray's badge, cleared on activation.
// On the fake platform, through the page's desktop as the web view uses it.
#include "host/app_delegate.h"
#include "host/page_desktop.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/stand_in_host.h"

#include <gtest/gtest.h>

namespace {

using platform::fake::FakeApplication;

struct UnreadHost : testing_support::StandInHost<FakeApplication> {
  plugins::WebViewDesktop page =
      host::pageDesktop(app, window->window(), {{}, [this] { delegate->pageNotificationShown(); }, {}});
  int pageHeardShown = 0;

  platform::fake::FakeWindow& mainWindow() { return static_cast<platform::fake::FakeWindow&>(window->window()); }
  void pageNotifies() {
    page.notify(plugins::PageNotificationRequest{QStringLiteral("Чат"), QStringLiteral("Привет"), {}, 0},
                plugins::PageNotificationHandlers{[this](uint) { ++pageHeardShown; }, {}, {}});
    app.runMainQueue();
  }
  // Pixels of a colour in the tray icon at a size.
  int pixelsOf(const QColor& colour, int size = 22) {
    const QImage image = app.statusItem->icon.pixmap(size, size).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.alpha() == 255 && c.red() == colour.red() && c.green() == colour.green() && c.blue() == colour.blue())
          ++count;
      }
    return count;
  }
};

TEST(UnreadCount, CountsWhileTheWindowIsNotActiveAndClearsOnActivation) {
  UnreadHost h;
  const QColor blue = host::TrayMicrophone::kBadgeBlue;
  h.mainWindow().setActive(true);
  h.pageNotifies();
  EXPECT_TRUE(h.app.launcherCounts.empty()) << "seen as it came";
  EXPECT_EQ(h.pageHeardShown, 1) << "the page still hears its notification was shown";

  h.mainWindow().setActive(false);
  h.pageNotifies();
  h.pageNotifies();
  EXPECT_EQ(h.app.launcherCounts, (std::vector<qint64>{1, 2}));
  EXPECT_GT(h.pixelsOf(blue), 10);
  EXPECT_GT(h.pixelsOf(host::TrayMicrophone::kSystemRed), 10) << "the badge leaves the muted microphone readable";
  EXPECT_EQ(h.pixelsOf(blue, 16) > 0, true) << "a plain disc at the smallest size";

  // A notification the desktop could not show is nothing unread.
  h.app.notificationServer_.available = false;
  h.pageNotifies();
  EXPECT_EQ(h.app.launcherCounts.size(), 2u);
  EXPECT_EQ(h.pageHeardShown, 4);

  h.mainWindow().setActive(true);
  EXPECT_EQ(h.app.launcherCounts, (std::vector<qint64>{1, 2, 0}));
  EXPECT_EQ(h.pixelsOf(blue), 0);
  EXPECT_EQ(h.delegate->unread().count(), 0);
  // Active again with nothing unread: the launcher is not told again.
  h.mainWindow().setActive(false);
  h.mainWindow().setActive(true);
  EXPECT_EQ(h.app.launcherCounts.size(), 3u);
}

TEST(UnreadCount, TheBadgeKeepsTheUnmutedIconAndFollowsTheMicrophone) {
  UnreadHost h;
  h.pageNotifies();
  h.call(common::host_channel::kUpdateMicStatus, common::host_channel::micStatusArgument(false));
  h.app.runMainQueue();
  EXPECT_GT(h.pixelsOf(host::TrayMicrophone::kBadgeBlue), 10) << "the badge stays when the microphone opens";
  EXPECT_EQ(h.pixelsOf(host::TrayMicrophone::kSystemRed), 0);
  EXPECT_EQ(h.app.statusItem->toolTip, "Микрофон включён");
}

}  // namespace
