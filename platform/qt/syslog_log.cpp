#include "platform/qt/syslog_log.h"

#include "common/log_text.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::qt {
namespace {

constexpr int kFacilityUser = 1;

int priorityOf(common::LogLevel severity) {
  switch (severity) {
    case common::LogLevel::Error: return 3;    // LOG_ERR
    case common::LogLevel::Warning: return 4;  // LOG_WARNING
    case common::LogLevel::Info: return 6;     // LOG_INFO
    case common::LogLevel::Debug: return 7;    // LOG_DEBUG
  }
  return 6;
}

// "korvel-meet[pid]: ", as syslog(3) writes the identifier.
QByteArray tag() { return QByteArray("korvel-meet[") + QByteArray::number(::getpid()) + "]: "; }

// "<N>" of a datagram: the user facility and the severity's priority.
QByteArray header(common::LogLevel severity) {
  return '<' + QByteArray::number(kFacilityUser * 8 + priorityOf(severity)) + '>';
}

}  // namespace

SyslogLog::SyslogLog(QString socketPath, bool verbose) : socketPath_(std::move(socketPath)), verbose_(verbose) {}

SyslogLog::~SyslogLog() {
  if (socket_ >= 0) ::close(socket_);
}

void SyslogLog::write(const QString& line, common::LogLevel severity) {
  if (severity == common::LogLevel::Debug && !verbose_) return;
  QByteArray text = common::escapeControlCharacters(line).toUtf8();
  if (text.size() > kMaxLineBytes) {
    const qsizetype whole = text.size();
    text.truncate(kMaxLineBytes);
    // Not in the middle of a character.
    while (!text.isEmpty() && (uchar(text.back()) & 0xC0) == 0x80) text.chop(1);
    if (!text.isEmpty() && uchar(text.back()) >= 0xC0) text.chop(1);
    text += QStringLiteral(" … (%1 bytes cut)").arg(whole - text.size()).toUtf8();
  }
  const QByteArray copy = tag() + text + '\n';
  // Standard error may be a terminal paused with Ctrl+S or a pipe nobody
  // reads: the copy is left out rather than waited for.
  pollfd standardError{STDERR_FILENO, POLLOUT, 0};
  if (::poll(&standardError, 1, 0) == 1 && (standardError.revents & POLLOUT)) {
    std::fwrite(copy.constData(), 1, size_t(copy.size()), stderr);
    std::fflush(stderr);
  }
  send(header(severity) + tag() + text);
}

void SyslogLog::send(const QByteArray& datagram) {
  const std::lock_guard lock(mutex_);
  if (dropped_) {
    const QByteArray note = header(common::LogLevel::Warning) + tag() + QByteArray::number(dropped_) +
                            " lines were not written to the system log: it did not take them in time";
    if (sendOnce(note) != Sent::Yes) {
      ++dropped_;
      return;
    }
    dropped_ = 0;
  }
  if (sendOnce(datagram) == Sent::Dropped) ++dropped_;
}

SyslogLog::Sent SyslogLog::sendOnce(const QByteArray& datagram) {
  const QByteArray path = QFile::encodeName(socketPath_);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= qsizetype(sizeof(address.sun_path))) return Sent::NoDaemon;
  // Checked against the field's size above, and again by the fortified memcpy.
  std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (socket_ < 0) {
      socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      if (socket_ < 0) return Sent::NoDaemon;
      // Reconnected after a failure: the log daemon may have restarted.
      if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(socket_);
        socket_ = -1;
        return Sent::NoDaemon;  // no system log here: standard error still has the line
      }
    }
    // Never waits: a journal that is stalled (or busy) does not stop the program.
    if (::send(socket_, datagram.constData(), size_t(datagram.size()), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0)
      return Sent::Yes;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return Sent::Dropped;
    ::close(socket_);
    socket_ = -1;
  }
  return Sent::Dropped;
}

void SyslogLog::writeStandardOutput(const QString& line) {
  const QByteArray utf8 = common::escapeControlCharacters(line).toUtf8() + '\n';
  std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
  std::fflush(stdout);
}

}  // namespace platform::qt
