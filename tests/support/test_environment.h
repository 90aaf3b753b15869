#pragma once
// A private desktop for tests that run real parts: a temporary HOME and XDG
// folders, a throw-away CA trusted only there, an Xvfb display, and the
// tests' HTTPS server. Everything is stopped when the object goes away.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testing_support {

class TestEnvironment {
 public:
  // Call before QApplication exists: it sets the environment the engine reads.
  static TestEnvironment& start();
  static TestEnvironment& instance();
  ~TestEnvironment();

  QString home() const { return dir_.path(); }
  QString certDir() const { return dir_.filePath(QStringLiteral("certs")); }
  int serverPort() const { return serverPort_; }
  QString display() const { return display_; }
  QString sourceDir() const;
  // Arguments for the web engine, given after --webEngineArgs.
  QStringList engineArguments() const;

  // Talks to the test server's control interface over plain sockets (no Qt
  // Network configuration of the product is involved).
  QByteArray serverGet(const QString& path) const;
  void serverPost(const QString& path, const QByteArray& body) const;

 private:
  TestEnvironment();
  void startXvfb();
  void trustTestCa();
  void startServer();

  QTemporaryDir dir_;
  std::unique_ptr<QProcess> xvfb_;
  std::unique_ptr<QProcess> server_;
  QString display_;
  int serverPort_ = 0;
};

}  // namespace testing_support
