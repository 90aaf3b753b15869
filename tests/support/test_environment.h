#pragma once
// The private desktop (tests/support/private_desktop.py, the recipe the
// Python harness uses too) for tests that run real parts in this process: a
// temporary HOME and XDG folders, a throw-away CA trusted only there, an Xvfb
// display and the tests' HTTPS server. Taken down when the object goes away.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace testing_support {

class TestEnvironment {
 public:
  // Call before QApplication exists: it sets the environment the engine reads.
  static TestEnvironment& start();
  static TestEnvironment& instance();
  ~TestEnvironment();

  QString home() const { return home_; }
  QString certDir() const { return certDir_; }
  int serverPort() const { return serverPort_; }
  // The test server's plain-http listener (insecure.test in the engine's resolver rules).
  int httpPort() const { return httpPort_; }
  QString display() const { return display_; }
  QString sourceDir() const;
  // Arguments for the web engine, given after --webEngineArgs.
  QStringList engineArguments() const { return engineArguments_; }

  // Talks to the test server's control interface over plain sockets (no Qt
  // Network configuration of the product is involved).
  QByteArray serverGet(const QString& path) const;
  void serverPost(const QString& path, const QByteArray& body) const;

 private:
  TestEnvironment();

  std::unique_ptr<QProcess> desktop_;
  QString home_;
  QString certDir_;
  QString display_;
  QStringList engineArguments_;
  int serverPort_ = 0;
  int httpPort_ = 0;
};

}  // namespace testing_support
