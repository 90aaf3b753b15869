/*
 * Funnels the three level functions through write(), which escapes the text and hands it to the
 * first destination present: the replacement sink, the current context's engine, or standard
 * error.
 */
#include "app/log.h"

#include "app/app_context.h"
#include "common/log_text.h"

#include <QJsonObject>

#include <cstdio>

namespace app {
namespace {
std::function<void(const QString&)>& sink() {
  static std::function<void(const QString&)> s;
  return s;
}

void write(common::LogLevel level, const QString& text) {
  // One input, one line: outside text in `text` cannot start a line of its own.
  const QString line = common::escapeControlCharacters(text);
  // A sink receives the text without its level.
  if (sink()) {
    sink()(line);
    return;
  }
  if (engine::Engine* engine = AppContext::current().engine) {
    engine->writeLog(level, line);
    return;
  }
  // The newline is added after the escaping, so it stays a real line end.
  const QByteArray utf8 = line.toUtf8() + '\n';
  std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

void debugLog(const QString& line) { write(common::LogLevel::Info, line); }
void warningLog(const QString& line) { write(common::LogLevel::Warning, line); }
void errorLog(const QString& line) { write(common::LogLevel::Error, line); }

void setLogSink(std::function<void(const QString&)> s) { sink() = std::move(s); }

}  // namespace app
