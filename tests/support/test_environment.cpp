#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <stdexcept>
#include <unistd.h>

namespace testing_support {
namespace {

TestEnvironment* current = nullptr;

void runOrThrow(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    throw std::runtime_error((program + " failed: " + QString::fromUtf8(p.readAll())).toStdString());
}

}  // namespace

TestEnvironment& TestEnvironment::start() {
  if (!current) current = new TestEnvironment;
  return *current;
}

TestEnvironment& TestEnvironment::instance() { return *current; }

TestEnvironment::TestEnvironment() {
  const QString home = dir_.path();
  for (const char* sub : {"config", "data", "cache", "runtime"}) QDir(home).mkpath(QString::fromLatin1(sub));
  QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
  qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());
  qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toUtf8());
  trustTestCa();
  startServer();
  startXvfb();
  // The harness runs as root: the web engine's sandbox is turned off through
  // its own variable, never by the program.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QStringList TestEnvironment::engineArguments() const {
  // Every host name leads to the test server; the CA it uses is trusted in this HOME only.
  return {QStringLiteral("--host-resolver-rules=MAP * 127.0.0.1:%1").arg(serverPort_),
          QStringLiteral("--disable-gpu"), QStringLiteral("--use-fake-device-for-media-stream"),
          QStringLiteral("--disable-background-networking")};
}

TestEnvironment::~TestEnvironment() {
  for (auto* p : {server_.get(), xvfb_.get()}) {
    if (!p) continue;
    p->terminate();
    if (!p->waitForFinished(3000)) p->kill();
  }
}

QString TestEnvironment::sourceDir() const { return QStringLiteral(KORVEL_SOURCE_DIR); }

void TestEnvironment::trustTestCa() {
  runOrThrow(QStringLiteral("bash"), {sourceDir() + "/tests/support/make_test_certs.sh", certDir()});
  const QString db = QStringLiteral("sql:") + home() + "/.pki/nssdb";
  QDir(home()).mkpath(QStringLiteral(".pki/nssdb"));
  runOrThrow(QStringLiteral("certutil"), {"-N", "-d", db, "--empty-password"});
  runOrThrow(QStringLiteral("certutil"), {"-A", "-d", db, "-n", "korvel-test-ca", "-t", "C,,", "-i", certDir() + "/ca.pem"});
}

void TestEnvironment::startServer() {
  server_ = std::make_unique<QProcess>();
  server_->setStandardErrorFile(QProcess::nullDevice());
  server_->start(QStringLiteral("python3"), {sourceDir() + "/tests/support/test_server.py", "--cert",
                                             certDir() + "/server.pem", "--key", certDir() + "/server.key"});
  QByteArray output;
  for (int i = 0; i < 150 && !output.contains('\n'); ++i) {
    server_->waitForReadyRead(100);
    output += server_->readAllStandardOutput();
  }
  const QByteArray line = output.left(output.indexOf('\n')).trimmed();
  serverPort_ = line.mid(5).toInt();
  if (!line.startsWith("PORT ") || serverPort_ <= 0)
    throw std::runtime_error("the test server gave no port: " + output.toStdString());
}

void TestEnvironment::startXvfb() {
  if (!qEnvironmentVariableIsEmpty("KORVEL_TEST_USE_DISPLAY")) {
    display_ = qEnvironmentVariable("DISPLAY");
    return;
  }
  for (int n = 100 + getpid() % 300; n < 1000; ++n) {
    if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
      continue;
    xvfb_ = std::make_unique<QProcess>();
    xvfb_->setStandardOutputFile(QProcess::nullDevice());
    xvfb_->setStandardErrorFile(QProcess::nullDevice());
    xvfb_->start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    xvfb_->waitForStarted(5000);
    for (int i = 0; i < 100 && xvfb_->state() == QProcess::Running; ++i) {
      if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
        display_ = QStringLiteral(":%1").arg(n);
        qputenv("DISPLAY", display_.toUtf8());
        return;
      }
      QThread::msleep(50);
    }
    xvfb_->kill();
    xvfb_->waitForFinished();
  }
  throw std::runtime_error("no Xvfb display could be started");
}

QByteArray TestEnvironment::serverGet(const QString& path) const {
  QProcess curl;
  curl.start(QStringLiteral("python3"),
             {"-c",
              "import ssl,sys,urllib.request;c=ssl.create_default_context(cafile=sys.argv[2]);"
              "sys.stdout.buffer.write(urllib.request.urlopen(sys.argv[1],context=c).read())",
              QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort_).arg(path), certDir() + "/ca.pem"});
  curl.waitForFinished(10000);
  return curl.readAllStandardOutput();
}

void TestEnvironment::serverPost(const QString& path, const QByteArray& body) const {
  QProcess curl;
  curl.start(QStringLiteral("python3"),
             {"-c",
              "import ssl,sys,urllib.request;c=ssl.create_default_context(cafile=sys.argv[2]);"
              "urllib.request.urlopen(urllib.request.Request(sys.argv[1],data=sys.argv[3].encode()),context=c).read()",
              QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort_).arg(path), certDir() + "/ca.pem",
              QString::fromUtf8(body)});
  curl.waitForFinished(10000);
}

}  // namespace testing_support
