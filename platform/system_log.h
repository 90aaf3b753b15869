#pragma once
// The host's system log. Thread-safe.

#include <QString>

namespace platform {

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  virtual void write(const QString& line) = 0;
  // A line for standard output instead (the notification-click line).
  virtual void writeStandardOutput(const QString& line) = 0;
};

}  // namespace platform
