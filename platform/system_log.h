#pragma once
// The host's system log. Thread-safe.

#include "common/log_level.h"

#include <QString>

namespace platform {

// The system log files errors and warnings as such, the rest as information;
// debug lines only when asked for (--verbose).
class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void write(const QString& line, common::LogLevel severity = common::LogLevel::Info) = 0;
  // A line for standard output instead (the notification-click line).
  virtual void writeStandardOutput(const QString& line) = 0;
};

}  // namespace platform
