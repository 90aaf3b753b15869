// The screen is kept awake while the page's microphone is open or it plays
// sound, on the fake platform with a stand-in for the UI layer's end.
#include "host/app_delegate.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/stand_in_host.h"

#include <gtest/gtest.h>

namespace {

using platform::fake::FakeApplication;

struct AwakeHost : testing_support::StandInHost<FakeApplication> {
  void micReported(bool muted) {
    call(common::host_channel::kUpdateMicStatus, common::host_channel::micStatusArgument(muted));
    app.runMainQueue();
  }
  QStringList awakeLines() const {
    QStringList lines;
    for (const QString& line : log.lines)
      if (line.contains("screen")) lines.append(line);
    return lines;
  }
};

TEST(AwakeInCall, HeldOnceWhileTheMicrophoneIsOpenOrThePageSoundsAndReleasedWhenNeither) {
  AwakeHost h;
  h.micReported(true);
  EXPECT_EQ(h.app.idle.holds, 0) << "a muted page is no call";
  h.micReported(false);
  EXPECT_TRUE(h.app.idle.held);
  EXPECT_EQ(h.app.idle.lastReason, "Идёт звонок");
  h.delegate->pageAudible(true);
  h.micReported(false);
  h.micReported(true);  // the page still sounds
  EXPECT_TRUE(h.app.idle.held);
  EXPECT_EQ(h.app.idle.holds, 1);
  h.delegate->pageAudible(false);
  EXPECT_FALSE(h.app.idle.held);
  EXPECT_EQ(h.app.idle.releases, 1);
  h.app.runMainQueue();
  EXPECT_EQ(h.awakeLines(),
            QStringList({"Keeping the screen awake: the meeting plays sound or its microphone is open",
                         "The screen may sleep again: the meeting is quiet and its microphone closed"}));
}

TEST(AwakeInCall, ADesktopThatCannotKeepItAwakeIsOneWarningAndNoRelease) {
  AwakeHost h;
  h.app.idle.available = false;
  h.micReported(false);
  h.app.runMainQueue();
  // The call ends: nothing was held, so nothing is said to be given back.
  h.micReported(true);
  ASSERT_EQ(h.awakeLines().size(), 1);
  EXPECT_EQ(h.awakeLines().first(), "Cannot keep the screen awake during the call: no screen saver service");
  EXPECT_EQ(h.log.severities.at(h.log.lines.indexOf(h.awakeLines().first())), common::LogLevel::Warning);
}

TEST(AwakeInCall, TheProgramsEndLetsTheScreenSleep) {
  AwakeHost h;
  h.micReported(false);
  h.app.terminate();
  EXPECT_FALSE(h.app.idle.held);
}

}  // namespace
