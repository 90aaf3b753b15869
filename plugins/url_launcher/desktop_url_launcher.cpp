#include "plugins/url_launcher/desktop_url_launcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QCoro/QCoroProcess>
#include <QProcess>
#include <QStandardPaths>

namespace plugins {

QCoro::Task<bool> DesktopUrlLauncher::canLaunch(QUrl url) const {
  if (!url.isValid() || url.scheme().isEmpty()) co_return false;
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) co_return false;
  // The scheme is a plain token here (QUrl allows only letters, digits, + - .),
  // passed as one argument: no shell is involved.
  auto query = std::make_unique<QProcess>();
  const QStringList arguments{QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("x-scheme-handler/") + url.scheme().toLower()};
  // Waited for on the event loop, never blocking it (README: "GCC 12 and coroutines").
  auto process = qCoro(query.get());
  const bool started = co_await process.start(xdgMime, arguments);
  if (!started) co_return false;
  const bool finished = co_await process.waitForFinished(std::chrono::seconds(5));
  if (!finished) {
    query->kill();
    query->waitForFinished(1000);
    co_return false;
  }
  co_return query->exitStatus() == QProcess::NormalExit && query->exitCode() == 0 &&
      !query->readAllStandardOutput().trimmed().isEmpty();
}

void DesktopUrlLauncher::showInFileManager(const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    // No file manager on the bus: the folder opens in whatever handles folders.
    if (w->isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
  });
}

QCoro::Task<bool> DesktopUrlLauncher::launch(const QUrl& url) { co_return QDesktopServices::openUrl(url); }

}  // namespace plugins
