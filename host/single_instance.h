#pragma once
// One running instance per user: a lock file decides which process runs; a
// local socket beside it, private to the user, takes what later starts hand over.

#include "host/hand_over.h"
#include "platform/system_log.h"

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

#include <functional>
#include <memory>

namespace host {

// The lock and socket paths, in a folder only this user owns: the runtime
// folder when it is valid (a directory of ours, mode 0700), otherwise a
// private folder in the user's home. Never the working directory.
struct InstancePaths {
  QString lockFile;
  QString socket;
  // Empty when a folder was found; otherwise why none was.
  QString error;
  static InstancePaths forCurrentUser();
  // The same rules for a given runtime folder (may be empty) and home.
  static InstancePaths inFolders(const QString& runtimeDir, const QString& homeDir);
};

// Whether `path` is a real directory (not a link) owned by this user with no
// rights for anyone else.
bool isPrivateFolder(const QString& path);

class InstanceLock {
 public:
  enum class Result { Acquired, HeldByAnother, Failed };

  explicit InstanceLock(const InstancePaths& paths);
  // Acquired when this process is the running instance. A lock left by a
  // process that no longer exists, or an empty or unreadable lock file, is
  // taken over. When the holder's socket is already gone (it is quitting),
  // waits up to `quitWaitMs` for its lock.
  Result tryAcquire(int quitWaitMs = 3000);
  // Why the lock failed, for Result::Failed.
  QString errorText() const;

 private:
  QLockFile lock_;
  QString socket_;
};

// Sends a message to the running instance and waits for its acknowledgement.
// Returns false when no instance answered within the deadline, or when the
// socket is not one of this user's.
bool sendHandOver(const QString& socketPath, const hand_over::Message& message, int deadlineMs = 5000);

// The running instance's end. Malformed, oversized, late or foreign messages
// are dropped with one log line each; the server keeps serving.
class HandOverServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const hand_over::Message&)>;
  HandOverServer(platform::SystemLog& log, Handler handler, int deadlineMs = 3000);
  ~HandOverServer() override;
  bool listen(const QString& socketPath);

 private:
  void accept();
  platform::SystemLog& log_;
  Handler handler_;
  int deadlineMs_;
  QLocalServer server_;
};

}  // namespace host
