/*
 * Turns the argument list into one CommandLine in a single left-to-right pass, and builds the help
 * and version texts. Help, version and an unknown option end the pass at once, so the first of
 * them decides the action; --toggle-mic and --verbose are noted and the pass goes on. Nothing is
 * printed or started here.
 */
#include "host/command_line.h"

#include "korvel/config.h"

namespace host {

CommandLine parseCommandLine(const QStringList& arguments) {
  CommandLine result;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& arg = arguments.at(i);
    if (arg == QLatin1String("--webEngineArgs")) break;
    if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
      result.action = CommandLine::Action::ShowHelp;
      return result;
    }
    if (arg == QLatin1String("--version") || arg == QLatin1String("-v")) {
      result.action = CommandLine::Action::ShowVersion;
      return result;
    }
    // A later --help, --version or unknown option still replaces this action.
    if (arg == QLatin1String("--toggle-mic")) {
      result.action = CommandLine::Action::ToggleMic;
      continue;
    }
    if (arg == QLatin1String("--verbose")) {
      result.verbose = true;
      continue;
    }
    if (arg == QLatin1String("--")) {
      // What stands before --webEngineArgs is taken as URLs, even with a leading dash. For {prog,
      // --, a, b, --webEngineArgs}, i is 1 and the index 4, so mid takes 4 - 1 - 1 = 2 items;
      // without the marker the index is -1, the length turns negative and mid takes the rest.
      result.urls.append(arguments.mid(i + 1, arguments.indexOf(QStringLiteral("--webEngineArgs"), i + 1) - i - 1));
      break;
    }
    if (arg.startsWith(QLatin1Char('-'))) {
      result.action = CommandLine::Action::Error;
      result.error = QStringLiteral("unknown option: ") + arg;
      return result;
    }
    result.urls.append(arg);
  }
  return result;
}

QString helpText() {
  return QStringLiteral(
      "Usage: korvel-meet [OPTION]... [URL]...\n"
      "Korvel Meet: the desktop client of the Korvel chat and meeting service.\n"
      "\n"
      "Each URL (korvelmeet:... or https://%1/...) opens the matching page. When the\n"
      "program is already running, the URLs are handed to it and this start ends.\n"
      "\n"
      "      --toggle-mic      toggle the meeting microphone of the running program\n"
      "                        and exit (bind it to a key in the desktop's settings)\n"
      "      --verbose         write debug lines to the log too\n"
      "  -h, --help            show this help and exit\n"
      "  -v, --version         show the version and exit\n"
      "      --webEngineArgs   the arguments after it go to the web engine\n")
      .arg(QLatin1String(korvel::config::kProductionHost));
}

QString versionText() { return QStringLiteral("korvel-meet %1\n").arg(QLatin1String(korvel::config::kVersion)); }

}  // namespace host
