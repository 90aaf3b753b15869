#include "platform/qt/syslog_log.h"

#include "engine/log_text.h"

#include <cstdio>
#include <syslog.h>

namespace platform::qt {

SyslogLog::SyslogLog() { openlog("korvel-meet", LOG_PID | LOG_PERROR, LOG_USER); }
SyslogLog::~SyslogLog() { closelog(); }

void SyslogLog::write(const QString& line) {
  const QByteArray utf8 = engine::escapeControlCharacters(line).toUtf8();
  syslog(LOG_NOTICE, "%s", utf8.constData());
}

}  // namespace platform::qt

namespace platform::qt {

void SyslogLog::writeStandardOutput(const QString& line) {
  const QByteArray utf8 = engine::escapeControlCharacters(line).toUtf8() + '\n';
  std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
  std::fflush(stdout);
}

}  // namespace platform::qt
