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
    bool withoutOpenGL;
    QString userGlIntegration = {};
  };
  const QString disableGpu = QStringLiteral("--disable-gpu");
  const Case cases[] = {
      {{}, true, {}, false, false},                                   // a GPU: Qt Quick and OpenGL as they are
      {{disableGpu}, true, {}, true, true},                           // the engine told to draw without it
      {{QStringLiteral("--disable-gpu-compositing")}, true, {}, false, false},  // another switch, not a prefix match
      {{}, false, {}, true, true},                                    // no render node at all
      {{disableGpu}, false, QStringLiteral("rhi"), false, false},     // the user's QT_QUICK_BACKEND wins
      {{}, true, QStringLiteral("software"), false, false},           // ... either way: Qt applies it itself
      {{disableGpu}, true, {}, true, false, QStringLiteral("xcb_egl")},  // the user's OpenGL choice stays
  };
  for (const Case& c : cases) {
    const platform::qt::PageDrawing drawing =
        platform::qt::choosePageDrawing(c.switches, c.gpu, c.userBackend, c.userGlIntegration);
    EXPECT_EQ(drawing.software, c.software) << c.switches.join(' ').toStdString() << " gpu=" << c.gpu << " backend="
                                            << c.userBackend.toStdString();
    EXPECT_EQ(drawing.withoutOpenGL, c.withoutOpenGL) << c.switches.join(' ').toStdString() << " gpu=" << c.gpu
                                                      << " gl=" << c.userGlIntegration.toStdString();
    EXPECT_FALSE(drawing.reason.isEmpty());
  }
}

TEST(PageDrawing, OnWaylandOpenGLStaysWhereQtDrawsTheWindowsFrameOnlyWithIt) {
  using platform::qt::choosePageDrawing;
  using platform::qt::openGLLeftOutOn;
  const QStringList disableGpu{QStringLiteral("--disable-gpu")};
  const QString x11 = QStringLiteral("xcb"), wayland = QStringLiteral("wayland");
  // Qt 6.8: left out on both window systems.
  const auto newer = choosePageDrawing(disableGpu, true, {}, {}, false);
  EXPECT_TRUE(openGLLeftOutOn(newer, x11));
  EXPECT_TRUE(openGLLeftOutOn(newer, wayland));
  EXPECT_TRUE(platform::qt::pageDrawingLine(newer, wayland).endsWith(QStringLiteral("; OpenGL is not loaded")));
  // Qt 6.4: still left out on X11, kept on Wayland for the frame, and the line says so.
  const auto older = choosePageDrawing(disableGpu, true, {}, {}, true);
  EXPECT_TRUE(older.software);
  EXPECT_TRUE(openGLLeftOutOn(older, x11));
  EXPECT_FALSE(openGLLeftOutOn(older, wayland));
  EXPECT_TRUE(platform::qt::pageDrawingLine(older, x11).endsWith(QStringLiteral("; OpenGL is not loaded")));
  EXPECT_TRUE(platform::qt::pageDrawingLine(older, wayland).contains(QStringLiteral("for the window's frame")));
  // With a GPU nothing is left out anywhere, and the line says nothing of it.
  const auto gpu = choosePageDrawing({}, true, {}, {}, true);
  EXPECT_FALSE(openGLLeftOutOn(gpu, wayland));
  EXPECT_FALSE(platform::qt::pageDrawingLine(gpu, wayland).contains(QStringLiteral("OpenGL")));
}

TEST(PageDrawing, OnlyTheNoticesOfOpenGLLeftOutAreQuiet) {
  // As Qt 6.4 and 6.8 word them; anything else about OpenGL is still logged.
  EXPECT_TRUE(platform::qt::isNoticeOfOpenGLLeftOut(
      QStringLiteral("QXcbIntegration: Cannot create platform OpenGL context, neither GLX nor EGL are enabled")));
  EXPECT_TRUE(platform::qt::isNoticeOfOpenGLLeftOut(QStringLiteral("\n\nGL Type: disabled\nSurface Type: OpenGL\n")));
  EXPECT_TRUE(platform::qt::isNoticeOfOpenGLLeftOut(QStringLiteral("No suitable graphics backend found\n")));
  EXPECT_TRUE(platform::qt::isNoticeOfOpenGLLeftOut(QStringLiteral("QRhiGles2: Failed to create temporary context")));
  EXPECT_TRUE(platform::qt::isNoticeOfOpenGLLeftOut(QStringLiteral("Failed to create Vulkan instance: -9")));
  EXPECT_TRUE(platform::qt::isNoticeOfOpenGLLeftOut(QStringLiteral("Unable to detect GPU vendor.")));
  EXPECT_TRUE(platform::qt::isNoticeOfOpenGLLeftOut(QStringLiteral("Failed to load client buffer integration: \"none\"")));
  EXPECT_FALSE(platform::qt::isNoticeOfOpenGLLeftOut(QStringLiteral("\n\nGL Type: glx\n")));
  EXPECT_FALSE(platform::qt::isNoticeOfOpenGLLeftOut(QStringLiteral("Could not initialize GLX")));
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
