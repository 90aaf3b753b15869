// The system log's lines, as a syslog daemon (or journald) receives them on
// its socket: identifier, priority per severity, debug only when verbose.
#include "platform/qt/syslog_log.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A stand-in for /dev/log: a datagram socket that keeps what it receives.
class StandInSyslog {
 public:
  explicit StandInSyslog(const QString& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::copy(native.begin(), native.end(), address.sun_path);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~StandInSyslog() { ::close(fd_); }
  bool bound() const { return bound_; }
  QStringList received() {
    QStringList lines;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0) lines.append(QString::fromUtf8(buffer, int(n)));
    return lines;
  }

 private:
  QString path_;
  int fd_ = -1;
  bool bound_ = false;
};

TEST(SystemLog, EachLineWithItsPriorityUnderTheProgramsName) {
  QTemporaryDir dir;
  StandInSyslog daemon(dir.filePath("log"));
  ASSERT_TRUE(daemon.bound());
  const QString tag = QStringLiteral("korvel-meet[%1]: ").arg(::getpid());
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose);
    platform::qt::SyslogLog log(dir.filePath("log"), verbose);
    log.write("LOAD START: https://meet.korvel.ru/");
    log.write("Cannot accept links from later starts: busy", platform::LogSeverity::Error);
    log.write("Dropped a hand-over: bad frame", platform::LogSeverity::Warning);
    log.write("a detail for a bug report", platform::LogSeverity::Debug);
    log.write("forged\nLOAD STOP: x");
    QStringList expected{"<14>" + tag + "LOAD START: https://meet.korvel.ru/",
                         "<11>" + tag + "Cannot accept links from later starts: busy",
                         "<12>" + tag + "Dropped a hand-over: bad frame"};
    if (verbose) expected.append("<15>" + tag + "a detail for a bug report");
    expected.append("<14>" + tag + "forged\\nLOAD STOP: x");
    EXPECT_EQ(daemon.received(), expected);
  }
}

TEST(SystemLog, NoDaemonIsNoFailure) {
  QTemporaryDir dir;
  platform::qt::SyslogLog log(dir.filePath("nothing-here"));
  log.write("still written to standard error", platform::LogSeverity::Error);
}

}  // namespace
