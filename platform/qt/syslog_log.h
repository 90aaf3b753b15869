#pragma once
// syslog (journald) under the identifier "korvel-meet", each line copied to
// standard error as LOG_PERROR does. Thread-safe.

#include "platform/system_log.h"

namespace platform::qt {

class SyslogLog : public SystemLog {
 public:
  SyslogLog();
  ~SyslogLog() override;
  void write(const QString& line) override;
  void writeStandardOutput(const QString& line) override;
};

}  // namespace platform::qt
