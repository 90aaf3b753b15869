#include "host/single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QElapsedTimer>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace host {

InstancePaths InstancePaths::forCurrentUser() {
  // Qt gives a folder private to the user, also when XDG_RUNTIME_DIR is unset.
  const QDir dir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
  return {dir.absoluteFilePath(QStringLiteral("korvel-meet.lock")),
          dir.absoluteFilePath(QStringLiteral("korvel-meet.socket"))};
}

InstanceLock::InstanceLock(const InstancePaths& paths) : lock_(paths.lockFile) {
  // Never stale by age: a lock is stale only when its process is gone.
  lock_.setStaleLockTime(0);
}

bool InstanceLock::tryAcquire() { return lock_.tryLock(0); }

bool sendHandOver(const QString& socketPath, const hand_over::Message& message, int deadlineMs) {
  QElapsedTimer clock;
  clock.start();
  const auto left = [&] { return std::max<qint64>(1, deadlineMs - clock.elapsed()); };
  QLocalSocket socket;
  // The running instance may still be starting: try until the deadline.
  while (true) {
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(int(std::min<qint64>(500, left())))) break;
    if (clock.elapsed() >= deadlineMs) return false;
    QThread::msleep(100);
  }
  socket.write(hand_over::encode(message));
  if (!socket.waitForBytesWritten(int(left()))) return false;
  QByteArray answer;
  while (answer.isEmpty() && clock.elapsed() < deadlineMs && socket.waitForReadyRead(int(left())))
    answer += socket.readAll();
  return answer.startsWith(hand_over::kAck);
}

HandOverServer::HandOverServer(platform::SystemLog& log, Handler handler, int deadlineMs)
    : log_(log), handler_(std::move(handler)), deadlineMs_(deadlineMs) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &HandOverServer::accept);
}

HandOverServer::~HandOverServer() { server_.close(); }

bool HandOverServer::listen(const QString& socketPath) {
  // Only the lock holder gets here, so a socket file present is a crash's leftover.
  QLocalServer::removeServer(socketPath);
  if (server_.listen(socketPath)) return true;
  log_.write(QStringLiteral("Cannot accept links from later starts: ") + server_.errorString());
  return false;
}

void HandOverServer::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != geteuid()) {
      log_.write(QStringLiteral("Dropped a hand-over from another user (uid %1)").arg(peer.uid));
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [this, socket] {
      log_.write(QStringLiteral("Dropped a hand-over that did not arrive in time"));
      socket->abort();
      socket->deleteLater();
    });
    deadline->start(deadlineMs_);
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, deadline, buffer] {
      *buffer += socket->readAll();
      const hand_over::Parse parsed = hand_over::parse(*buffer);
      if (parsed.status == hand_over::Parse::Status::NeedMore) return;
      deadline->stop();
      if (parsed.status == hand_over::Parse::Status::Bad) {
        log_.write(QStringLiteral("Dropped a hand-over: ") + parsed.error);
        socket->abort();
        socket->deleteLater();
        return;
      }
      socket->write(QByteArray(1, hand_over::kAck));
      socket->flush();
      socket->disconnectFromServer();
      handler_(parsed.message);
    });
  }
}

}  // namespace host
