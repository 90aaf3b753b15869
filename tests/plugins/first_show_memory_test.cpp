// The view's first drawing memory, made ready while the page loads: what the
// drawing pays is counted in page faults of this thread, with glibc's real
// allocator and a real fork in between, as the engine forks its helpers.
#include "plugins/webview/qt/first_show_memory.h"
#include "tests/support/event_loop.h"
#include "tests/support/page_faults.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/wait.h>
#include <unistd.h>

using plugins::qt::FirstShowMemory;

namespace {

// Page faults while an image of `size` is made and drawn whole, as the view's
// first drawing does.
long faultsOfAFirstDrawing(QSize size, QImage& kept) {
  const long before = testing_support::minorPageFaultsOfThisThread();
  kept = QImage(size, QImage::Format_ARGB32_Premultiplied);
  kept.fill(Qt::white);
  return testing_support::minorPageFaultsOfThisThread() - before;
}

void forkAHelper() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

TEST(FirstShowMemory, TheFirstDrawingFindsItsMemoryWrittenEvenAfterAFork) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator never hands a freed block out again at once";
#endif
  // Sizes no other test allocates, so that the heap has no such block already.
  const QSize size(1913, 1031);
  const long pages = static_cast<long>(size.width()) * size.height() * 4 / sysconf(_SC_PAGESIZE);
  {
    FirstShowMemory memory(size);
    ASSERT_GT(memory.heldBytes(), static_cast<std::size_t>(size.width()) * size.height() * 4);
    ASSERT_TRUE(testing_support::waitUntil([&] { return memory.resident(); }, 5000));
    forkAHelper();
    memory.release();
  }
  QImage shown;
  const long shownFaults = faultsOfAFirstDrawing(size, shown);
  // The same drawing in memory nobody made ready, while the first image lives.
  QImage fresh;
  const long freshFaults = faultsOfAFirstDrawing(size, fresh);
  EXPECT_GT(freshFaults, pages / 2) << "the count does not see first writes";
  EXPECT_LT(shownFaults, pages / 50) << "of " << pages << " pages";
}

TEST(FirstShowMemory, HoldsNothingWhereTheHeapCannotServeTheImage) {
  struct Case {
    const char* name;
    QSize pixels;
  };
  const Case cases[] = {
      {"no size", QSize()},
      {"a view too small to be worth it", QSize(100, 30)},
      // Above glibc's largest heap block (32 MiB): the image is always fresh memory.
      {"an 8K screen", QSize(7680, 4320)},
  };
  for (const Case& c : cases) {
    FirstShowMemory memory(c.pixels);
    EXPECT_EQ(memory.heldBytes(), 0u) << c.name;
    memory.release();
  }
}

TEST(FirstShowMemory, ReleasedBeforeTheHelperIsDoneOrTwiceItIsFreedOnce) {
  // Freed by whoever comes second; the sanitizers' run sees a double free or a leak.
  for (int i = 0; i < 20; ++i) {
    FirstShowMemory memory(QSize(1280, 800));
    memory.release();
    memory.release();
  }
  FirstShowMemory kept(QSize(1280, 800));
  ASSERT_TRUE(testing_support::waitUntil([&] { return kept.resident() || kept.heldBytes() == 0; }, 5000));
}
