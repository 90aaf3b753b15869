#pragma once
// The host's system log. Thread-safe.

#include <QString>

namespace platform {

// How the system log files a line: errors, warnings, the rest as information;
// debug lines only when asked for (--verbose).
enum class LogSeverity { Debug, Info, Warning, Error };

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void write(const QString& line, LogSeverity severity = LogSeverity::Info) = 0;
  // A line for standard output instead (the notification-click line).
  virtual void writeStandardOutput(const QString& line) = 0;
};

}  // namespace platform
