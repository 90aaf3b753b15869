#pragma once
// The system log (journald or a syslog daemon, through /dev/log) under the
// identifier "korvel-meet", with a priority per line (errors as err, warnings
// as warning, the rest as info; debug lines only when verbose). Each line is
// also copied to standard error, as LOG_PERROR does, for terminals and tests.
// Control characters in a line are shown escaped. Thread-safe. Never waits for
// the log daemon: a line it does not take at once is dropped and counted, and
// the count is written before the next line it takes; a line longer than
// kMaxLineBytes is cut.

#include "platform/system_log.h"

#include <QString>

#include <mutex>

namespace platform::qt {

class SyslogLog : public SystemLog {
 public:
  explicit SyslogLog(QString socketPath = QStringLiteral("/dev/log"), bool verbose = false);
  ~SyslogLog() override;
  void write(const QString& line, common::LogLevel severity = common::LogLevel::Info) override;
  void writeStandardOutput(const QString& line) override;

  static constexpr qsizetype kMaxLineBytes = 8000;

 private:
  enum class Sent { Yes, Dropped, NoDaemon };
  void send(const QByteArray& datagram);
  Sent sendOnce(const QByteArray& datagram);

  QString socketPath_;
  bool verbose_;
  int socket_ = -1;
  quint64 dropped_ = 0;
  std::mutex mutex_;
};

}  // namespace platform::qt
