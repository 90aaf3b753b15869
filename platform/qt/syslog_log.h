#pragma once
// The system log (journald or a syslog daemon, through /dev/log) under the
// identifier "korvel-meet", with a priority per line (errors as err, warnings
// as warning, the rest as info; debug lines only when verbose). Each line is
// also copied to standard error, as LOG_PERROR does, for terminals and tests.
// Control characters in a line are shown escaped. Thread-safe.

#include "platform/system_log.h"

#include <QString>

#include <mutex>

namespace platform::qt {

class SyslogLog : public SystemLog {
 public:
  explicit SyslogLog(QString socketPath = QStringLiteral("/dev/log"), bool verbose = false);
  ~SyslogLog() override;
  void write(const QString& line, LogSeverity severity = LogSeverity::Info) override;
  void writeStandardOutput(const QString& line) override;

 private:
  void send(const QByteArray& datagram);

  QString socketPath_;
  bool verbose_;
  int socket_ = -1;
  std::mutex mutex_;
};

}  // namespace platform::qt
