#include "host/host_program.h"

#include "host/app_delegate.h"
#include "host/host_launch.h"
#include "host/command_line.h"
#include "host/deep_link_intake.h"
#include "host/main_window.h"
#include "host/push_backend.h"
#include "host/single_instance.h"
#include "host/texts.h"
#include "korvel/config.h"
#include "common/engine_switches.h"
#include "platform/qt/page_drawing.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/session_bus_warm_up.h"
#include "platform/qt/syslog_log.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <vector>
#include <optional>

namespace host {
namespace {

QStringList rawArguments(int argc, char** argv) {
  QStringList list;
  for (int i = 0; i < argc; ++i) list.append(QString::fromLocal8Bit(argv[i]));
  return list;
}

void print(FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int handOverToRunningInstance(int argc, char** argv, const CommandLine& commandLine, const QString& socket) {
  QCoreApplication core(argc, argv);
  hand_over::Message message;
  message.command = commandLine.action == CommandLine::Action::ToggleMic ? hand_over::Message::Command::ToggleMic
                                                                         : hand_over::Message::Command::Open;
  message.urls = commandLine.urls;
  message.activationToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN", qEnvironmentVariable("DESKTOP_STARTUP_ID"));
  if (sendHandOver(socket, message)) return 0;
  print(stderr, QStringLiteral("korvel-meet: the running Korvel Meet did not answer\n"));
  return 1;
}

// --help, --version and a wrong command line are answered without starting anything.
std::optional<int> answerWithoutStarting(const CommandLine& commandLine) {
  switch (commandLine.action) {
    case CommandLine::Action::ShowHelp:
      print(stdout, helpText());
      return 0;
    case CommandLine::Action::ShowVersion:
      print(stdout, versionText());
      return 0;
    case CommandLine::Action::Error:
      print(stderr, QStringLiteral("korvel-meet: %1\nTry 'korvel-meet --help'.\n").arg(commandLine.error));
      return 2;
    case CommandLine::Action::Run:
    case CommandLine::Action::ToggleMic:
      return std::nullopt;
  }
  return std::nullopt;
}

// Qt's own messages (and the plug-ins', which write through Qt) go to the system log.
platform::qt::SyslogLog* messageLog = nullptr;

// Set when the program left OpenGL out itself: what Qt and the engine then
// say about it is expected.
bool openGLLeftOut = false;

void routeQtMessages(platform::qt::SyslogLog& log) {
  messageLog = &log;
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (!messageLog) return;
    if (openGLLeftOut && type == QtWarningMsg && platform::qt::isNoticeOfOpenGLLeftOut(message)) return;
    switch (type) {
      case QtDebugMsg: messageLog->write(message, common::LogLevel::Debug); break;
      case QtInfoMsg: messageLog->write(message, common::LogLevel::Info); break;
      case QtWarningMsg: messageLog->write(message, common::LogLevel::Warning); break;
      case QtCriticalMsg:
      case QtFatalMsg: messageLog->write(message, common::LogLevel::Error); break;
    }
  });
}

// Where the spelling dictionaries are: beside the program in a build tree,
// under share/korvel-meet once installed. The web engine reads the variable
// when it starts, so it is set before then; a value the user set is kept.
void pointTheEngineAtDictionaries(platform::SystemLog& log) {
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_DICTIONARIES_PATH")) {
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const QString& candidate :
         {programDir.filePath(QStringLiteral("qtwebengine_dictionaries")),
          programDir.filePath(QStringLiteral("../share/korvel-meet/qtwebengine_dictionaries"))}) {
      if (QFileInfo(candidate).isDir()) {
        qputenv("QTWEBENGINE_DICTIONARIES_PATH", QDir::cleanPath(candidate).toLocal8Bit());
        break;
      }
    }
  }
  log.write(QStringLiteral("Spelling dictionaries: ") + qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH", "none"),
            common::LogLevel::Debug);
}

// The page's content for screen readers: the web engine leaves the page's
// accessibility off on Linux unless this variable is set when it starts. It
// costs nothing while no screen reader listens. A value the user set is kept.
void letScreenReadersReadThePage() {
  if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

// A chat page keeps timers running (its heartbeat, its reconnection): a page
// hidden for five minutes would otherwise have them fire once a minute. The
// engine takes its switches from QTWEBENGINE_CHROMIUM_FLAGS when the user set
// it, and then from nothing else; otherwise from the command line after
// --webEngineArgs. The switch goes where the engine will read it, and the
// command line, with it, lives as long as the program.
struct EngineCommandLine {
  std::vector<QByteArray> arguments;
  std::vector<char*> pointers;
  int argc = 0;
};

char** keepPageTimersRunning(int& argc, char** argv) {
  const QByteArray flag("--disable-background-timer-throttling");
  if (qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
    const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.split(' ').contains(flag)) qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + ' ' + flag);
    return argv;
  }
  static EngineCommandLine line;
  bool engineArguments = false;
  for (int i = 0; i < argc; ++i) {
    line.arguments.emplace_back(argv[i]);
    engineArguments = engineArguments || line.arguments.back() == "--webEngineArgs";
  }
  if (!engineArguments) line.arguments.emplace_back("--webEngineArgs");
  line.arguments.push_back(flag);
  for (QByteArray& argument : line.arguments) line.pointers.push_back(argument.data());
  line.pointers.push_back(nullptr);
  line.argc = int(line.arguments.size());
  argc = line.argc;
  return line.pointers.data();
}

// Qt's and the web engine's own texts (context menu, file and colour dialogs)
// in the user's language, from the system's Qt translations.
void translateQtTexts(QCoreApplication& application, platform::SystemLog& log) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* catalogue : {"qt", "qtwebengine"}) {
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(), QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(translator);
      log.write(QStringLiteral("Qt translation: ") + translator->filePath(), common::LogLevel::Debug);
    } else {
      delete translator;
    }
  }
}

void nameTheApplication() {
  QApplication::setApplicationName(QStringLiteral("korvel-meet"));
  // The name the desktop shows: notifications, the tray item, the task switcher.
  QApplication::setApplicationDisplayName(QString::fromUtf8(texts::kDisplayName));
  QApplication::setApplicationVersion(QString::fromLatin1(korvel::config::kVersion));
  QApplication::setDesktopFileName(QString::fromLatin1(korvel::config::kDesktopFileName));
}

// The window's icon: from the icon theme once installed, the built-in artwork
// otherwise. Looking it up reads the icon theme and loads the SVG renderer, so
// it waits until the first page is on the screen.
void giveTheWindowItsIconLater(AppDelegate& delegate) {
  delegate.whenFirstLoadEnded([] {
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(korvel::config::kDesktopFileName),
                                                 QIcon(QStringLiteral(":/icons/ru.korvel.meet.svg"))));
  });
}

// What a later start hands over: links to open, or a microphone toggle.
HandOverServer::Handler handOverHandler(AppDelegate& delegate, platform::SystemLog& log) {
  return [&delegate, &log](const hand_over::Message& message) {
    if (message.command == hand_over::Message::Command::ToggleMic) {
      delegate.toggleMic();
      return;
    }
    deliverCommandLineUrls(delegate, message.urls, log);
    // The desktop's activation token lets the window come forward on desktops that ask for one.
    delegate.showWindow(message.activationToken);
  };
}

}  // namespace

int run(int argc, char** argv) {
  const CommandLine commandLine = parseCommandLine(rawArguments(argc, argv));
  if (const std::optional<int> status = answerWithoutStarting(commandLine)) return *status;

  // Decided before the UI library or the web engine is loaded, so a second
  // start hands over and returns at once.
  const InstancePaths paths = InstancePaths::forCurrentUser();
  if (!paths.error.isEmpty()) {
    print(stderr, QStringLiteral("korvel-meet: %1\n").arg(paths.error));
    return 1;
  }
  InstanceLock lock(paths);
  switch (lock.tryAcquire()) {
    case InstanceLock::Result::Acquired: break;
    case InstanceLock::Result::HeldByAnother:
      return handOverToRunningInstance(argc, argv, commandLine, paths.socket);
    case InstanceLock::Result::Failed:
      print(stderr, QStringLiteral("korvel-meet: cannot lock %1: %2\n").arg(paths.lockFile, lock.errorText()));
      return 1;
  }
  if (commandLine.action == CommandLine::Action::ToggleMic) {
    print(stderr, QStringLiteral("korvel-meet: Korvel Meet is not running\n"));
    return 1;
  }

  platform::qt::SyslogLog log(QStringLiteral("/dev/log"), commandLine.verbose);
  routeQtMessages(log);
  int qtArgc = argc;
  char** qtArgv = keepPageTimersRunning(qtArgc, argv);
  const platform::qt::PageDrawing drawing =
      platform::qt::setUpPageDrawing(common::engineSwitches(rawArguments(qtArgc, qtArgv)));
  openGLLeftOut = drawing.withoutOpenGL;
  letScreenReadersReadThePage();
  const platform::qt::SessionBusWarmUp sessionBus;
  QApplication qtApplication(qtArgc, qtArgv);
  platform::qt::finishPageDrawingSetUp(drawing);
  log.write(platform::qt::pageDrawingLine(drawing, QGuiApplication::platformName()), common::LogLevel::Info);
  nameTheApplication();
  pointTheEngineAtDictionaries(log);
  translateQtTexts(qtApplication, log);
  platform::qt::QtApplication application;
  application.terminateOnSignals();
  attachPushBackend(application);

  LaunchedHost host =
      launchHost(application, log, pushMessaging(), engine::EngineViewController::defaultLibraryPath());
  deliverCommandLineUrls(*host.delegate, commandLine.urls, log);
  host.window->window().show();
  giveTheWindowItsIconLater(*host.delegate);

  HandOverServer handOvers(log, handOverHandler(*host.delegate, log));
  handOvers.listen(paths.socket);

  const int status = QApplication::exec();
  application.setDelegate(nullptr);
  qInstallMessageHandler(nullptr);
  messageLog = nullptr;
  return status;
}

}  // namespace host
