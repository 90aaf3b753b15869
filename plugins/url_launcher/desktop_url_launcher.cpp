#include "plugins/url_launcher/desktop_url_launcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace plugins {

bool DesktopUrlLauncher::canLaunch(const QUrl& url) const {
  if (!url.isValid() || url.scheme().isEmpty()) return false;
  const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdgMime.isEmpty()) return false;
  // The scheme is a plain token here (QUrl allows only letters, digits, + - .),
  // passed as one argument: no shell is involved.
  QProcess query;
  query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                        QStringLiteral("x-scheme-handler/") + url.scheme().toLower()});
  if (!query.waitForFinished(5000)) {
    query.kill();
    return false;
  }
  return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

QCoro::Task<bool> DesktopUrlLauncher::launch(const QUrl& url) { co_return QDesktopServices::openUrl(url); }

}  // namespace plugins
