// Which renderer shows the engine's pages, from what the engine is told and
// what the machine has; and which switches the engine reads at all.
#include "common/engine_switches.h"
#include "platform/qt/page_drawing.h"

#include <gtest/gtest.h>

namespace {

TEST(PageDrawing, SoftwareOnlyWithoutAGpuAndNeverAgainstTheUsersChoice) {
  struct Case {
    QStringList switches;
    bool gpu;
    QString userBackend;
    bool software;
  };
  const QString disableGpu = QStringLiteral("--disable-gpu");
  const Case cases[] = {
      {{}, true, {}, false},                                          // a GPU: Qt Quick as it is
      {{disableGpu}, true, {}, true},                                 // the engine told to draw without it
      {{QStringLiteral("--disable-gpu-compositing")}, true, {}, false},  // another switch, not a prefix match
      {{}, false, {}, true},                                          // no render node at all
      {{disableGpu}, false, QStringLiteral("rhi"), false},            // the user's QT_QUICK_BACKEND wins
      {{}, true, QStringLiteral("software"), false},                  // ... either way: Qt applies it itself
  };
  for (const Case& c : cases) {
    const platform::qt::PageDrawing drawing = platform::qt::choosePageDrawing(c.switches, c.gpu, c.userBackend);
    EXPECT_EQ(drawing.software, c.software) << c.switches.join(' ').toStdString() << " gpu=" << c.gpu << " backend="
                                            << c.userBackend.toStdString();
    EXPECT_FALSE(drawing.reason.isEmpty());
  }
}

TEST(EngineSwitches, TheVariableWhenSetElseTheArgumentsAfterTheMarker) {
  const QStringList program = {QStringLiteral("korvel-meet"), QStringLiteral("--verbose"),
                               QStringLiteral("--webEngineArgs"), QStringLiteral("--disable-gpu")};
  EXPECT_EQ(common::engineSwitches(program, false, {}), QStringList{QStringLiteral("--disable-gpu")});
  EXPECT_EQ(common::engineSwitches({QStringLiteral("korvel-meet")}, false, {}), QStringList());
  // Set, the variable is all the engine reads, even empty.
  EXPECT_EQ(common::engineSwitches(program, true, QStringLiteral(" --no-proxy-server  --lang=ru ")),
            (QStringList{QStringLiteral("--no-proxy-server"), QStringLiteral("--lang=ru")}));
  EXPECT_EQ(common::engineSwitches(program, true, QString()), QStringList());
}

}  // namespace
