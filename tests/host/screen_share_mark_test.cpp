// What the desktop shows while the page shows the screen, on the fake
// platform, through the host channel as the UI layer reports it: the tray's
// mark and stop item, the notification and its stop button, all gone at the end.
#include "host/app_delegate.h"
#include "host/texts.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/stand_in_host.h"

#include <gtest/gtest.h>

namespace {

using platform::fake::FakeApplication;
namespace host_channel = common::host_channel;

struct SharingHost : testing_support::StandInHost<FakeApplication> {
  engine::MethodResult report(bool sharing) {
    auto result = call(host_channel::kUpdateScreenShareStatus, host_channel::screenShareArgument(sharing));
    app.runMainQueue();
    return result;
  }
  QStringList menu() const {
    QStringList titles;
    for (const auto& item : app.statusItem->menu)
      if (!item.separator) titles.append(item.title);
    return titles;
  }
  int markPixels(int size = 22) const {
    const QImage image = app.statusItem->icon.pixmap(size, size).toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y).rgb() == host::TrayMicrophone::kSharePurple.rgb()) ++count;
    return count;
  }
  int stops() const {
    return int(std::count_if(received.begin(), received.end(),
                             [](const engine::MethodCall& c) { return c.method == host_channel::kOnStopScreenShare; }));
  }
};

TEST(ScreenShareMark, ShownWhileSharingAndStoppedFromTheMenuOrTheNotification) {
  SharingHost h;
  const QStringList plain = h.menu();
  EXPECT_EQ(h.markPixels(), 0);
  ASSERT_TRUE(h.report(true).isSuccess());
  EXPECT_GT(h.markPixels(), 20);
  EXPECT_EQ(h.menu().first(), "Остановить показ экрана");
  EXPECT_EQ(h.menu().mid(1), plain);
  EXPECT_TRUE(h.app.statusItem->toolTip.endsWith("\nЭкран показывается"));
  ASSERT_EQ(h.app.notificationServer_.notified.size(), 1);
  const auto& shown = h.app.notificationServer_.notified.first();
  EXPECT_EQ(shown.title, "Экран показывается");
  EXPECT_EQ(shown.actionLabel, "Остановить показ");
  EXPECT_TRUE(shown.resident);
  EXPECT_TRUE(h.log.lines.contains("Screen sharing started"));

  // The tray's item asks the page to stop; the mark stays until the page says it stopped.
  h.app.statusItem->menu.front().action();
  h.app.runMainQueue();
  testing_support::drainEvents();
  EXPECT_EQ(h.stops(), 1);
  EXPECT_GT(h.markPixels(), 20);
  // The notification's button does the same.
  const uint id = h.app.notificationServer_.open.begin()->first;
  h.app.notificationServer_.open.begin()->second.acted();
  testing_support::drainEvents();
  EXPECT_EQ(h.stops(), 2);

  h.report(false);
  EXPECT_EQ(h.markPixels(), 0);
  EXPECT_EQ(h.menu(), plain);
  EXPECT_EQ(h.app.notificationServer_.closedByProgram, QList<uint>{id});
  EXPECT_TRUE(h.log.lines.contains("Screen sharing ended"));
  // Nothing left to stop.
  h.app.statusItem->menu.front().action();
  testing_support::drainEvents();
  EXPECT_EQ(h.stops(), 2);
}

TEST(ScreenShareMark, ANotificationAnsweredAfterTheEndIsClosed) {
  SharingHost h;
  h.call(host_channel::kUpdateScreenShareStatus, host_channel::screenShareArgument(true));
  h.call(host_channel::kUpdateScreenShareStatus, host_channel::screenShareArgument(false));
  // The server's id comes only now, after the capture ended.
  h.app.runMainQueue();
  EXPECT_EQ(h.app.notificationServer_.closedByProgram.size(), 1);
  EXPECT_EQ(h.markPixels(), 0);
}

}  // namespace
