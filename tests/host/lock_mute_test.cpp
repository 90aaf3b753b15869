// The microphone turned off on lock and sleep, on the fake platform with a
// stand-in for the UI layer's end.
#include "host/app_delegate.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/event_loop.h"
#include "tests/support/stand_in_host.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using platform::fake::FakeApplication;

struct LockHost : testing_support::StandInHost<FakeApplication> {
  QTemporaryDir folder;
  // Only the path is set; the file does not exist until a test writes it. Without a file, the
  // microphone is turned off on lock.
  LockHost() { delegate->setPreferencesFile(folder.filePath("preferences.ini")); }

  // The page reports its microphone, as after a toggle.
  void micReported(bool muted) {
    call(common::host_channel::kUpdateMicStatus, common::host_channel::micStatusArgument(muted));
    app.runMainQueue();
  }
  // Does not run the main queue. Right after a lock or sleep, a toggle is therefore counted only
  // if it was sent directly and not queued there.
  int toggles() {
    testing_support::drainEvents();
    return hotkeys();
  }
  QStringList micOffLines() const { return log.lines.filter("Microphone turned off"); }
  QList<platform::DesktopNotification> notified() const { return app.notificationServer_.notified; }
};

TEST(LockMute, ALockWithTheMicrophoneOpenTurnsItOffOnceAndSaysSoOnReturn) {
  LockHost h;
  h.micReported(false);
  h.app.session.lock();
  // The page has not reported back yet, so the microphone still counts as open. A second toggle
  // would cancel the first and leave it open, so the host has to remember that it already sent
  // one.
  h.app.session.lock();  // another source of the same lock
  EXPECT_EQ(h.toggles(), 1);
  EXPECT_EQ(h.micOffLines(), QStringList{"Microphone turned off: the screen was locked"});
  EXPECT_TRUE(h.notified().isEmpty()) << "said when the person is back, not on the lock screen";
  // The report that the microphone is closed must not cancel the notice owed for this lock.
  h.micReported(true);
  h.app.session.unlock();
  ASSERT_EQ(h.notified().size(), 1);
  EXPECT_EQ(h.notified()[0].title, "Микрофон выключен");
  EXPECT_EQ(h.notified()[0].body, "Экран был заблокирован во время встречи.");
  h.app.session.lock();
  h.app.session.unlock();
  EXPECT_EQ(h.toggles(), 1) << "the microphone is closed now: nothing more, and it is never opened";
  EXPECT_EQ(h.notified().size(), 1);
}

TEST(LockMute, NothingHappensWithTheMicrophoneClosedOrThePreferenceOff) {
  LockHost h;
  // No report has come from the page yet, and that counts as a closed microphone: a toggle could
  // open it.
  h.app.session.lock();
  h.app.session.unlock();
  EXPECT_EQ(h.toggles(), 0);
  QFile file(h.folder.filePath("preferences.ini"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Written after the path was set and after one lock, yet it applies to the next lock without
  // setting the path again.
  file.write("[General]\nmuteMicrophoneOnLock=false\n");
  file.close();
  h.micReported(false);
  h.app.session.lock();
  const auto ready = h.app.session.sleep();
  EXPECT_TRUE(*ready) << "nothing to wait for";
  h.app.session.wake();
  h.app.session.unlock();
  EXPECT_EQ(h.toggles(), 0);
  EXPECT_TRUE(h.micOffLines().isEmpty());
  EXPECT_TRUE(h.notified().isEmpty());
}

TEST(LockMute, TheSleepWaitsUntilThePageHasClosedTheMicrophone) {
  LockHost h;
  h.micReported(false);
  // The result points to a flag that can turn true later, so the same handle is read again after
  // the page's report.
  const auto ready = h.app.session.sleep();
  EXPECT_EQ(h.toggles(), 1);
  EXPECT_EQ(h.micOffLines(), QStringList{"Microphone turned off: the computer is going to sleep"});
  EXPECT_FALSE(*ready) << "the toggle has not reached the page yet";
  h.micReported(true);
  EXPECT_TRUE(*ready);
  h.app.session.wake();
  ASSERT_EQ(h.notified().size(), 1);
  EXPECT_EQ(h.notified()[0].body, "Компьютер уходил в сон во время встречи.");
}

TEST(LockMute, ASleepWhileLockedSaysSoOnceTheScreenIsUnlocked) {
  LockHost h;
  h.micReported(false);
  h.app.session.lock();
  h.micReported(true);
  // The lock already closed the microphone, so the sleep has nothing to send and is ready at once.
  const auto ready = h.app.session.sleep();
  EXPECT_TRUE(*ready);
  h.app.session.wake();
  EXPECT_TRUE(h.notified().isEmpty()) << "still locked";
  h.app.session.unlock();
  ASSERT_EQ(h.notified().size(), 1);
  // The notice names the lock, because that is what turned the microphone off; the sleep adds
  // neither a second notice nor a second toggle.
  EXPECT_EQ(h.notified()[0].body, "Экран был заблокирован во время встречи.");
  EXPECT_EQ(h.toggles(), 1);
}

}  // namespace
