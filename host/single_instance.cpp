/*
 * Lets one process of a user hold a lock file while later starts hand it their message over a
 * local socket. InstancePaths picks a private folder for both files, and InstanceLock settles
 * whether this start is the holder. The holder listens with HandOverServer; another start calls
 * sendHandOver and waits for the acknowledgement. The lock must be held before listen, which
 * removes whatever socket file it finds.
 */
#include "host/single_instance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QElapsedTimer>
#include <QThread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

// sockaddr_un holds 108 bytes with the terminating zero.
constexpr qsizetype kSocketPathLimit = 107;

bool ownedByUs(const struct stat& info) { return info.st_uid == geteuid(); }

InstancePaths pathsIn(const QString& folder) {
  const QDir dir(folder);
  return {dir.absoluteFilePath(QStringLiteral("korvel-meet.lock")),
          dir.absoluteFilePath(QStringLiteral("korvel-meet.socket")), QString()};
}

// The limit counts bytes in the local encoding, not characters: a Cyrillic letter takes two in
// UTF-8.
bool fits(const InstancePaths& paths) { return paths.socket.toLocal8Bit().size() <= kSocketPathLimit; }

// Makes `path` (and its parents) if needed; the last folder is ours, mode 0700.
bool makePrivateFolder(const QString& path) {
  if (!QDir().mkpath(path)) return false;
  struct stat info {};
  const QByteArray native = QFile::encodeName(path);
  // lstat does not follow links, so a symbolic link in the folder's place is refused even if it
  // leads to a folder of ours.
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || !ownedByUs(info)) return false;
  // 077 picks out the rights of group and others. Mode 0755 leaves 055 and is tightened to 0700;
  // mode 0700 leaves 0 and is not touched.
  if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return false;
  // Looks at the folder afresh, so the answer rests on its state after the change.
  return isPrivateFolder(path);
}

}  // namespace

// Changes nothing, unlike makePrivateFolder: a folder open to group or others is just refused, as
// is an empty path.
bool isPrivateFolder(const QString& path) {
  struct stat info {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && ownedByUs(info) && (info.st_mode & 077) == 0;
}

InstancePaths InstancePaths::forCurrentUser() {
  // An unset variable reads as an empty string, which is not an absolute path, so the search moves
  // on to the home folder.
  return inFolders(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::homePath());
}

InstancePaths InstancePaths::inFolders(const QString& runtimeDir, const QString& homeDir) {
  // The runtime folder is taken as found or passed over; it is neither created nor given other
  // rights.
  if (QDir::isAbsolutePath(runtimeDir) && isPrivateFolder(runtimeDir) && fits(pathsIn(runtimeDir)))
    return pathsIn(runtimeDir);
  // No valid runtime folder: a private folder in the user's own home. Qt's own
  // fallback (/tmp/runtime-<user>) can be made first by another user.
  const QString inHome = QDir(homeDir).filePath(QStringLiteral(".cache/korvel-meet/run"));
  // The length is tested before the folder is made, so a path too long for the socket leaves no
  // folder behind.
  if (QDir::isAbsolutePath(homeDir) && fits(pathsIn(inHome)) && makePrivateFolder(inHome)) return pathsIn(inHome);
  // Six bytes shorter than the folder above. With a home path of 68 bytes the first socket path
  // takes 110 bytes and is too long, while this one takes 104 and fits. It is also tried when the
  // first folder could not be made private.
  const QString shortInHome = QDir(homeDir).filePath(QStringLiteral(".korvel-meet-run"));
  if (QDir::isAbsolutePath(homeDir) && fits(pathsIn(shortInHome)) && makePrivateFolder(shortInHome))
    return pathsIn(shortInHome);
  // Both paths stay empty here; the error text tells the caller that no folder was found.
  InstancePaths none;
  none.error = QStringLiteral("no private folder for the instance lock (runtime folder '%1', home '%2')")
                   .arg(runtimeDir, homeDir);
  return none;
}

InstanceLock::InstanceLock(const InstancePaths& paths) : lock_(paths.lockFile), socket_(paths.socket) {
  // Never stale by age: a lock is stale only when its process is gone.
  lock_.setStaleLockTime(0);
}

InstanceLock::Result InstanceLock::tryAcquire(int quitWaitMs) {
  if (lock_.tryLock(0)) return Result::Acquired;
  // Any other error concerns the file itself, such as missing permission, and waiting would not
  // help.
  if (lock_.error() != QLockFile::LockFailedError) return Result::Failed;
  // An empty or unreadable lock names no process that could hold it.
  qint64 pid = 0;
  QString host, application;
  if (!lock_.getLockInfo(&pid, &host, &application) || pid <= 0) {
    // The lock is tried again at once, but another start may win it in between; then the steps
    // below decide.
    lock_.removeStaleLockFile();
    if (lock_.tryLock(0)) return Result::Acquired;
  }
  // The holder is quitting (its socket is gone already): wait for its lock.
  if (!QFile::exists(socket_) && lock_.tryLock(quitWaitMs)) return Result::Acquired;
  return lock_.error() == QLockFile::LockFailedError ? Result::HeldByAnother : Result::Failed;
}

// Describes the latest attempt; empty when that one succeeded.
QString InstanceLock::errorText() const {
  switch (lock_.error()) {
    case QLockFile::PermissionError: return QStringLiteral("no permission to write the lock file");
    case QLockFile::UnknownError: return QStringLiteral("the lock file could not be written");
    case QLockFile::LockFailedError: return QStringLiteral("another instance holds the lock");
    case QLockFile::NoError: break;
  }
  return QString();
}

// Blocks the calling thread until the answer, a failure or roughly the deadline. True means the
// holder received the whole message, not that it has acted on it.
bool sendHandOver(const QString& socketPath, const hand_over::Message& message, int deadlineMs) {
  QElapsedTimer clock;
  clock.start();
  // Never below 1, because Qt's waiting functions take -1 as no limit. With a deadline of 3000 ms
  // and 3001 ms gone, the plain difference would be exactly that.
  const auto left = [&] { return std::max<qint64>(1, deadlineMs - clock.elapsed()); };
  // Only a socket of this user's is the running instance's.
  struct stat info {};
  const QByteArray native = QFile::encodeName(socketPath);
  // A missing file is no failure here: the holder may not be listening yet, and the loop below
  // keeps trying.
  if (::lstat(native.constData(), &info) == 0 && (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid()))
    return false;
  QLocalSocket socket;
  // The running instance may still be starting: try until the deadline.
  while (true) {
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(int(std::min<qint64>(500, left())))) break;
    // An attempt waits at most 500 ms, and a pause of 100 ms follows, so a quick refusal does not
    // turn into a busy loop.
    if (clock.elapsed() >= deadlineMs) return false;
    QThread::msleep(100);
  }
  socket.write(hand_over::encode(message));
  if (!socket.waitForBytesWritten(int(left()))) return false;
  QByteArray answer;
  // The first bytes to arrive end the wait; an empty answer counts as failure.
  while (answer.isEmpty() && clock.elapsed() < deadlineMs && socket.waitForReadyRead(int(left())))
    answer += socket.readAll();
  return answer.startsWith(hand_over::kAck);
}

HandOverServer::HandOverServer(platform::SystemLog& log, Handler handler, int deadlineMs)
    : log_(log), handler_(std::move(handler)), deadlineMs_(deadlineMs) {
  // Has to be set before listen, which creates the socket with these rights.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &HandOverServer::accept);
}

HandOverServer::~HandOverServer() { server_.close(); }

bool HandOverServer::listen(const QString& socketPath) {
  // Only the lock holder gets here, so a socket file present is a crash's leftover.
  QLocalServer::removeServer(socketPath);
  if (server_.listen(socketPath)) return true;
  log_.write(QStringLiteral("Cannot accept links from later starts: ") + server_.errorString(),
             common::LogLevel::Error);
  return false;
}

void HandOverServer::accept() {
  // One signal can stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    ucred peer{};
    socklen_t size = sizeof(peer);
    // The kernel supplies the peer's user id, so it does not depend on anything the peer sends. A
    // connection whose id cannot be read is dropped too.
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != geteuid()) {
      log_.write(QStringLiteral("Dropped a hand-over from another user (uid %1)").arg(peer.uid),
                 common::LogLevel::Warning);
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // A child of the socket, so it goes when the socket does. It is started once and not renewed
    // by arriving data: the deadline covers the whole message.
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [this, socket] {
      log_.write(QStringLiteral("Dropped a hand-over that did not arrive in time"), common::LogLevel::Warning);
      socket->abort();
      socket->deleteLater();
    });
    deadline->start(deadlineMs_);
    // Shared with the handler below, so the bytes received so far survive from one readyRead to
    // the next.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, deadline, buffer] {
      *buffer += socket->readAll();
      // Parsing starts from the first byte each time, since a message may come in pieces.
      const hand_over::Parse parsed = hand_over::parse(*buffer);
      if (parsed.status == hand_over::Parse::Status::NeedMore) return;
      deadline->stop();
      if (parsed.status == hand_over::Parse::Status::Bad) {
        log_.write(QStringLiteral("Dropped a hand-over: ") + parsed.error, common::LogLevel::Warning);
        socket->abort();
        socket->deleteLater();
        return;
      }
      // The acknowledgement goes out before the handler runs, so the later start need not wait for
      // the handler's work. Closing then leads to disconnected, which deletes the socket.
      socket->write(QByteArray(1, hand_over::kAck));
      socket->flush();
      socket->disconnectFromServer();
      handler_(parsed.message);
    });
  }
}

}  // namespace host
