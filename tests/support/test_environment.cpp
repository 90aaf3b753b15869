/*
 * Starts a private desktop as a Python child process and makes this process use it. The child
 * answers with one line of JSON, from which the constructor sets environment variables and fills
 * the fields the tests read. A single object serves the whole process: start() creates it and
 * instance() hands it out afterwards. start() has to run before the QApplication, which takes its
 * display from the environment. The desktop lives until the destructor closes the child's input,
 * and serverGet() and serverPost() talk to its server through short-lived Python processes.
 */
#include "tests/support/test_environment.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

namespace testing_support {
namespace {

TestEnvironment* current = nullptr;

}  // namespace

TestEnvironment& TestEnvironment::start() {
  // If the constructor throws, `current` stays null and the exception reaches the caller.
  if (!current) current = new TestEnvironment;
  return *current;
}

// Valid only after start() has returned, as the pointer is not checked.
TestEnvironment& TestEnvironment::instance() { return *current; }

TestEnvironment::TestEnvironment() {
  // The one recipe of the private desktop, shared with the Python harness.
  desktop_ = std::make_unique<QProcess>();
  desktop_->setProcessChannelMode(QProcess::SeparateChannels);
  // Only standard output is parsed, so the script's messages are kept out of it.
  desktop_->setStandardErrorFile(QProcess::nullDevice());
  // The parts a test target names (KORVEL_DESKTOP_PARTS), else the server, a display and a bus.
  const QString parts = qEnvironmentVariable("KORVEL_DESKTOP_PARTS", QStringLiteral("server,xvfb,bus"));
  desktop_->start(QStringLiteral("python3"), {sourceDir() + "/tests/support/private_desktop.py",
                                              QStringLiteral("--parts"), parts});
  QByteArray output;
  // Output may arrive in pieces, so it is gathered until the first line is complete. The wait is
  // at most about 600 * 100 ms = 60 s and ends early if the script exits.
  for (int i = 0; i < 600 && !output.contains('\n') && desktop_->state() != QProcess::NotRunning; ++i) {
    desktop_->waitForReadyRead(100);
    output += desktop_->readAllStandardOutput();
  }
  const QJsonObject description = QJsonDocument::fromJson(output.left(output.indexOf('\n'))).object();
  if (description.isEmpty()) throw std::runtime_error("the private desktop did not start: " + output.toStdString());
  const QJsonObject env = description.value(QStringLiteral("env")).toObject();
  // Set in this process, so that Qt and later child processes inherit the values.
  for (auto it = env.begin(); it != env.end(); ++it) qputenv(it.key().toUtf8().constData(), it.value().toString().toUtf8());
  for (const QJsonValue& a : description.value(QStringLiteral("engineArgs")).toArray()) engineArguments_.append(a.toString());
  home_ = description.value(QStringLiteral("home")).toString();
  certDir_ = description.value(QStringLiteral("certs")).toString();
  serverPort_ = description.value(QStringLiteral("port")).toInt();
  httpPort_ = description.value(QStringLiteral("httpPort")).toInt();
  // Read after the loop above, so it sees a DISPLAY that the description has just set.
  display_ = qEnvironmentVariable("DISPLAY");
}

TestEnvironment::~TestEnvironment() {
  // Closing its input takes the desktop down.
  desktop_->closeWriteChannel();
  // The script gets 15 s to shut its parts down before it is killed.
  if (!desktop_->waitForFinished(15000)) desktop_->kill();
}

QString TestEnvironment::sourceDir() const { return QStringLiteral(KORVEL_SOURCE_DIR); }

QByteArray TestEnvironment::serverGet(const QString& path) const {
  QProcess curl;
  curl.start(QStringLiteral("python3"),
             {"-c",
              "import ssl,sys,urllib.request;c=ssl.create_default_context(cafile=sys.argv[2]);"
              "sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1],context=c).read())",
              QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort_).arg(path), certDir() + "/ca.pem"});
  // The exit code is not looked at: a failed request shows as an empty answer, whereas
  // serverPost() throws.
  curl.waitForFinished(10000);
  return curl.readAllStandardOutput();
}

void TestEnvironment::serverPost(const QString& path, const QByteArray& body) const {
  QProcess curl;
  // Passing `data` makes urllib send a POST. The body travels as a command-line argument, so it
  // must be text.
  curl.start(QStringLiteral("python3"),
             {"-c",
              "import ssl,sys,urllib.request;c=ssl.create_default_context(cafile=sys.argv[2]);"
              "urllib.request.urlopen(urllib.request.Request(sys.argv[1],data=sys.argv[3].encode()),context=c).read()",
              QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort_).arg(path), certDir() + "/ca.pem",
              QString::fromUtf8(body)});
  // A control request that did not arrive would leave the server answering
  // the last case's response: that must fail loudly, not test the wrong thing.
  if (!curl.waitForFinished(10000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0)
    throw std::runtime_error("the test server did not take " + path.toStdString() + ": " +
                             curl.readAllStandardError().toStdString());
}

}  // namespace testing_support
