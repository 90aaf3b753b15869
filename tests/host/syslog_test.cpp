// The system log's lines, as a syslog daemon (or journald) receives them on
// its socket: identifier, priority per severity, debug only when verbose.
#include "platform/qt/syslog_log.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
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
  QStringList received(size_t largest = 4096) {
    QStringList lines;
    QByteArray buffer(qsizetype(largest), Qt::Uninitialized);
    ssize_t n;
    while ((n = ::recv(fd_, buffer.data(), largest, MSG_DONTWAIT)) > 0) lines.append(QString::fromUtf8(buffer.constData(), int(n)));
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
    log.write("Cannot accept links from later starts: busy", common::LogLevel::Error);
    log.write("Dropped a hand-over: bad frame", common::LogLevel::Warning);
    log.write("a detail for a bug report", common::LogLevel::Debug);
    log.write("forged\nLOAD STOP: x");
    QStringList expected{"<14>" + tag + "LOAD START: https://meet.korvel.ru/",
                         "<11>" + tag + "Cannot accept links from later starts: busy",
                         "<12>" + tag + "Dropped a hand-over: bad frame"};
    if (verbose) expected.append("<15>" + tag + "a detail for a bug report");
    expected.append("<14>" + tag + "forged\\nLOAD STOP: x");
    EXPECT_EQ(daemon.received(), expected);
  }
}

TEST(SystemLog, AStalledDaemonDropsAndCountsLinesAndNeverWaits) {
  QTemporaryDir dir;
  StandInSyslog daemon(dir.filePath("log"));
  ASSERT_TRUE(daemon.bound());
  platform::qt::SyslogLog log(dir.filePath("log"));
  // Nobody reads the socket: its queue fills after some hundred lines, and a
  // waiting send would never return from this loop.
  const QString line = QString(200, QLatin1Char('x'));
  for (int i = 0; i < 1500; ++i) log.write(line);
  const QStringList kept = daemon.received();
  ASSERT_GT(kept.size(), 0);
  ASSERT_LT(kept.size(), 1500);
  // Once the daemon takes lines again, the count comes first.
  log.write("after the stall");
  const QString tag = QStringLiteral("korvel-meet[%1]: ").arg(::getpid());
  EXPECT_EQ(daemon.received(),
            QStringList({QStringLiteral("<12>%1%2 lines were not written to the system log: it did not take them in time")
                             .arg(tag)
                             .arg(1500 - kept.size()),
                         "<14>" + tag + "after the stall"}));
}

TEST(SystemLog, AStandardErrorNobodyReadsIsNotWaitedFor) {
  QTemporaryDir dir;
  StandInSyslog daemon(dir.filePath("log"));
  ASSERT_TRUE(daemon.bound());
  // Standard error becomes a pipe that is full and never read (a paused terminal alike).
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_NONBLOCK), 0);
  const QByteArray block(4096, 'x');
  while (::write(pipeEnds[1], block.constData(), size_t(block.size())) > 0) {
  }
  ::fcntl(pipeEnds[1], F_SETFL, 0);  // blocking again, as standard error is
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(pipeEnds[1], STDERR_FILENO);
  platform::qt::SyslogLog log(dir.filePath("log"));
  for (int i = 0; i < 8; ++i) log.write(QStringLiteral("line %1").arg(i));
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  // The system log still got every line (its queue holds ten here).
  EXPECT_EQ(daemon.received().size(), 8);
}

TEST(SystemLog, ALineLongerThanADatagramIsCutNotLost) {
  QTemporaryDir dir;
  StandInSyslog daemon(dir.filePath("log"));
  ASSERT_TRUE(daemon.bound());
  platform::qt::SyslogLog log(dir.filePath("log"));
  log.write(QString(20000, QChar(0x0436)));  // 40 000 bytes of UTF-8
  log.write("the next line");
  const QStringList got = daemon.received(65536);
  ASSERT_EQ(got.size(), 2);
  EXPECT_TRUE(got[0].endsWith(" bytes cut)")) << got[0].right(40).toStdString();
  EXPECT_LE(got[0].toUtf8().size(), platform::qt::SyslogLog::kMaxLineBytes + 100);
  EXPECT_FALSE(got[0].contains(QChar::ReplacementCharacter));
  EXPECT_TRUE(got[1].endsWith("the next line"));
}

TEST(SystemLog, WithoutADaemonTheProgramGoesOnAndADaemonThatComesLaterGetsTheNextLines) {
  QTemporaryDir dir;
  platform::qt::SyslogLog log(dir.filePath("log"));
  log.write("before the daemon", common::LogLevel::Error);
  StandInSyslog daemon(dir.filePath("log"));
  ASSERT_TRUE(daemon.bound());
  log.write("after the daemon came", common::LogLevel::Error);
  const QStringList got = daemon.received();
  ASSERT_FALSE(got.isEmpty());
  EXPECT_TRUE(got.last().endsWith("after the daemon came")) << got.join('\n').toStdString();
  EXPECT_TRUE(got.filter("before the daemon").isEmpty());
}

}  // namespace
