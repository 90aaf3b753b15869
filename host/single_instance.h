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

// The lock and socket paths in the user's runtime folder.
struct InstancePaths {
  QString lockFile;
  QString socket;
  static InstancePaths forCurrentUser();
};

class InstanceLock {
 public:
  explicit InstanceLock(const InstancePaths& paths);
  // True when this process is the running instance. A lock left by a process
  // that no longer exists is taken over.
  bool tryAcquire();

 private:
  QLockFile lock_;
};

// Sends a message to the running instance and waits for its acknowledgement.
// Returns false when no instance answered within the deadline.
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
