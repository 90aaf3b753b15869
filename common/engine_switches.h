#pragma once
// The switches the web engine reads at its start: QTWEBENGINE_CHROMIUM_FLAGS
// when the user set it (the engine then ignores its command line), otherwise
// the program's arguments after --webEngineArgs.

#include <QString>
#include <QStringList>

namespace common {

inline QStringList engineSwitches(const QStringList& programArguments, bool flagsVariableSet,
                                  const QString& flagsVariable) {
  if (flagsVariableSet) return flagsVariable.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const qsizetype from = programArguments.indexOf(QStringLiteral("--webEngineArgs"));
  return from < 0 ? QStringList() : programArguments.mid(from + 1);
}

inline QStringList engineSwitches(const QStringList& programArguments) {
  return engineSwitches(programArguments, qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"),
                        qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
}

}  // namespace common
