#pragma once
// The program's command line: options, deep-link URLs, and the web engine's
// own arguments after --webEngineArgs, which are never taken for URLs.

#include <QString>
#include <QStringList>

namespace host {

struct CommandLine {
  enum class Action { Run, ToggleMic, ShowHelp, ShowVersion, Error };
  Action action = Action::Run;
  QStringList urls;
  QString error;
  // --verbose: debug lines too.
  bool verbose = false;
};

CommandLine parseCommandLine(const QStringList& arguments);
QString helpText();
QString versionText();

}  // namespace host
