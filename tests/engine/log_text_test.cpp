/*
 * Runs a table of strings through the log escaping and checks that line breaks, tabs, terminal
 * escapes and Unicode separators become visible text.
 */
#include "common/log_text.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

TEST(LogText, ControlCharactersAreShownEscapedAndNothingElseChanges) {
  struct Case {
    QString input;
    QString logged;
  };
  // The NUL is added as a QChar since it would end a literal. A backslash already in the input is
  // not doubled, so escaped text cannot be turned back unambiguously.
  const Case cases[] = {
      {"https://meet.korvel.ru/room/42?q=a%0Ab", "https://meet.korvel.ru/room/42?q=a%0Ab"},
      {"korvelmeet://x\nLOAD STOP: https://meet.korvel.ru/", "korvelmeet://x\\nLOAD STOP: https://meet.korvel.ru/"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {QString("red \x1b[31m text"), "red \\e[31m text"},
      {QString(QChar(0)) + "x" + QChar(0x7f) + QChar(0x85), "\\x00x\\x7f\\x85"},
      {QString("line") + QChar(0x2028) + "sep" + QChar(0x2029), "line\\u2028sep\\u2029"},
      {"Загрузка → 😀 \\n stays", "Загрузка → 😀 \\n stays"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(common::escapeControlCharacters(c.input), c.logged) << c.input.toStdString();
}

}  // namespace
