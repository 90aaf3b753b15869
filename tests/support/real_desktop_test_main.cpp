// Entry for tests of real parts: a private desktop (see TestEnvironment)
// is set up before the QApplication starts.
#include "platform/qt/page_drawing.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <vector>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testing_support::TestEnvironment* environment = nullptr;
  try {
    environment = &testing_support::TestEnvironment::start();
  } catch (const std::exception& e) {
    fprintf(stderr, "test environment: %s\n", e.what());
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  // The page is drawn as the program draws it with the same engine arguments.
  const platform::qt::PageDrawing drawing = platform::qt::setUpPageDrawing(environment->engineArguments());
  // The web engine reads its own arguments after --webEngineArgs.
  std::vector<QByteArray> extra{QByteArray("--webEngineArgs")};
  for (const QString& a : environment->engineArguments()) extra.push_back(a.toUtf8());
  std::vector<char*> args(argv, argv + argc);
  for (auto& a : extra) args.push_back(a.data());
  int count = int(args.size());
  args.push_back(nullptr);
  int status = 0;
  {
    QApplication app(count, args.data());
    platform::qt::finishPageDrawingSetUp(drawing);
    status = RUN_ALL_TESTS();
  }
  delete environment;
  return status;
}
