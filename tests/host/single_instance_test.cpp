// Where the instance lock and socket live, and how the lock is taken.
#include "host/single_instance.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Checks how the lock and socket paths are chosen and how the lock is taken, on real folders under
// a temporary root that each test gets for itself. InstancePaths::inFolders picks the runtime
// folder or a fallback in the home, and an InstanceLock built from those paths then reports
// Acquired, HeldByAnother or Failed. Folder modes and owners decide the outcome, so some checks
// depend on whether the tests run as root. The last test covers the client that hands a message to
// a running instance.
struct Folders : ::testing::Test {
  QTemporaryDir root;
  QString path(const QString& name) const { return root.filePath(name); }
  QString makeFolder(const QString& name, mode_t mode) const {
    // Missing parents are created as well, but the mode below is set on the last folder only. It
    // is set explicitly because the mode of a new folder depends on the umask.
    QDir().mkpath(path(name));
    ::chmod(QFile::encodeName(path(name)).constData(), mode);
    return path(name);
  }
};

TEST_F(Folders, ARuntimeFolderIsUsedOnlyWhenItIsPrivate) {
  const QString home = makeFolder("home", 0755);
  // Nothing in the test creates this folder, so finding it private in the loop shows that
  // inFolders made it.
  const QString homeFallback = QDir(home).filePath(".cache/korvel-meet/run");
  struct Case {
    const char* what;
    QString runtime;
    QString expectedFolder;
  };
  const QString valid = makeFolder("runtime-ok", 0700);
  const QString open = makeFolder("runtime-0755", 0755);  // as another user could have made /tmp/runtime-<user>
  // The target is a valid folder, so only the link itself can be the reason to refuse it.
  QFile::link(valid, path("runtime-link"));
  const Case cases[] = {
      {"a valid runtime folder", valid, valid},
      {"no runtime folder (unset)", "", homeFallback},
      {"a runtime folder others can read", open, homeFallback},
      {"a link to a folder", path("runtime-link"), homeFallback},
      {"a relative path", "runtime-ok", homeFallback},
      {"a folder that does not exist", path("missing"), homeFallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const host::InstancePaths paths = host::InstancePaths::inFolders(c.runtime, home);
    // Falling back to the home is a normal outcome, not an error.
    EXPECT_TRUE(paths.error.isEmpty()) << paths.error.toStdString();
    EXPECT_EQ(paths.lockFile, QDir(c.expectedFolder).filePath("korvel-meet.lock"));
    EXPECT_EQ(paths.socket, QDir(c.expectedFolder).filePath("korvel-meet.socket"));
    EXPECT_TRUE(host::isPrivateFolder(c.expectedFolder));
  }
}

TEST_F(Folders, AFolderOfAnotherOwnerIsNeverUsed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const QString home = makeFolder("home", 0755);
  const QString foreign = makeFolder("foreign", 0700);
  ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
  // The mode is 0700, so the owner alone makes the difference.
  EXPECT_FALSE(host::isPrivateFolder(foreign));
  const host::InstancePaths paths = host::InstancePaths::inFolders(foreign, home);
  EXPECT_TRUE(paths.lockFile.startsWith(home)) << paths.lockFile.toStdString();
  // A fallback in the home that another user owns is not taken either.
  const QString taken = makeFolder("home2/.cache/korvel-meet/run", 0700);
  ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
  // With no runtime folder and the home's fallback taken, neither the foreign folder nor the
  // working directory may be used instead.
  const host::InstancePaths other = host::InstancePaths::inFolders("", path("home2"));
  EXPECT_FALSE(other.lockFile.startsWith(taken)) << other.lockFile.toStdString();
  EXPECT_FALSE(other.lockFile.startsWith(QDir::currentPath() + "/korvel-meet"));
}

TEST_F(Folders, NeverTheWorkingDirectory) {
  // With both folders empty there is nowhere to go: the lock path stays empty and the error says
  // why.
  const host::InstancePaths paths = host::InstancePaths::inFolders("", "");
  EXPECT_TRUE(paths.lockFile.isEmpty());
  EXPECT_FALSE(paths.error.isEmpty());
}

TEST_F(Folders, AnEmptyLockFileIsStale) {
  const host::InstancePaths paths = host::InstancePaths::inFolders(makeFolder("run", 0700), path("home"));
  QFile empty(paths.lockFile);
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  host::InstanceLock lock(paths);
  // A wait of 0 means that the leftover file has to be recognised without waiting.
  EXPECT_EQ(lock.tryAcquire(0), host::InstanceLock::Result::Acquired);
}

TEST_F(Folders, ALiveHolderIsToldApartFromAFailure) {
  const host::InstancePaths paths = host::InstancePaths::inFolders(makeFolder("run", 0700), path("home"));
  host::InstanceLock holder(paths);
  ASSERT_EQ(holder.tryAcquire(), host::InstanceLock::Result::Acquired);
  QFile socket(paths.socket);  // the holder is serving
  ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  host::InstanceLock second(paths);
  EXPECT_EQ(second.tryAcquire(), host::InstanceLock::Result::HeldByAnother);

  // The checks above have already run for root; only the rest is skipped.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  // Mode 0500 lets the owner enter the folder but not create a file in it, so the lock cannot be
  // made although nobody holds it.
  const QString readOnly = makeFolder("ro", 0500);
  host::InstanceLock failing({QDir(readOnly).filePath("korvel-meet.lock"), QDir(readOnly).filePath("s"), {}});
  EXPECT_EQ(failing.tryAcquire(0), host::InstanceLock::Result::Failed);
  EXPECT_FALSE(failing.errorText().isEmpty());
}

TEST_F(Folders, AStartRightAfterAQuitWaitsForTheLock) {
  const host::InstancePaths paths = host::InstancePaths::inFolders(makeFolder("run", 0700), path("home"));
  // Held by pointer so that the thread can end its life, and with it the lock, while the test is
  // waiting.
  auto quitting = std::make_unique<host::InstanceLock>(paths);
  ASSERT_EQ(quitting->tryAcquire(), host::InstanceLock::Result::Acquired);
  // Its socket is gone already; its lock goes a moment later.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    quitting.reset();
  });
  host::InstanceLock next(paths);
  // The lock is freed after about 400 ms, well within the 3000 ms allowed. A failure here must not
  // leave the test early, because the thread still has to be joined.
  EXPECT_EQ(next.tryAcquire(3000), host::InstanceLock::Result::Acquired);
  // The thread uses a local variable by reference, and destroying a std::thread that was not
  // joined ends the program.
  release.join();
}

TEST(HandOverClient, SendsNothingToASocketPathThatIsNotOursOrNotASocket) {
  QTemporaryDir dir;
  // An ordinary file at the socket's path: the path exists, yet the client must report that
  // nothing was sent.
  QFile plain(dir.filePath("korvel-meet.socket"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  host::hand_over::Message message;
  EXPECT_FALSE(host::sendHandOver(plain.fileName(), message, 300));
}

}  // namespace
