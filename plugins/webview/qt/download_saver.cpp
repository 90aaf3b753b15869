#include "plugins/webview/qt/download_saver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>

namespace plugins::qt {
namespace {

const QString kPartial = QStringLiteral(".part");

QString withNumber(const QString& name, int n) {
  if (n == 0) return name;
  const QFileInfo info(name);
  // "report.tar.gz" → "report (1).tar.gz"; a leading dot is no extension.
  const QString base = info.completeBaseName().isEmpty() ? name : info.baseName();
  const QString suffix = info.completeBaseName().isEmpty() ? QString() : info.completeSuffix();
  return suffix.isEmpty() ? QStringLiteral("%1 (%2)").arg(base).arg(n)
                          : QStringLiteral("%1 (%2).%3").arg(base, QString::number(n), suffix);
}

}  // namespace

QString uniqueDownloadName(const QString& folder, const QString& suggested, const QSet<QString>& taken) {
  QString name = suggested;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.section(QLatin1Char('/'), -1).trimmed();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("download");
  const QDir dir(folder);
  for (int n = 0;; ++n) {
    const QString candidate = withNumber(name, n);
    if (!taken.contains(candidate) && !QFileInfo::exists(dir.filePath(candidate)) &&
        !QFileInfo::exists(dir.filePath(candidate + kPartial)))
      return candidate;
  }
}

DownloadSaver::DownloadSaver(WebViewEvents& events, QObject* parent) : QObject(parent), events_(events) {}

void DownloadSaver::handle(QWebEngineDownloadRequest* request) {
  if (events_.onDownloadRequested && !events_.onDownloadRequested(request->url())) {
    request->cancel();
    return;
  }
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  QDir().mkpath(folder);
  const QString name = uniqueDownloadName(folder, request->downloadFileName(), inFlight_);
  // Kept while it runs, so a second download with the same name is numbered.
  inFlight_.insert(name);
  request->setDownloadDirectory(folder);
  request->setDownloadFileName(name + kPartial);
  connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request, folder, name] {
    if (request->isFinished()) finish(request, folder, name);
  });
  request->accept();
}

void DownloadSaver::finish(QWebEngineDownloadRequest* request, const QString& folder, const QString& name) {
  inFlight_.remove(name);
  const QDir dir(folder);
  const QString partial = dir.filePath(name + kPartial);
  DownloadResult result;
  result.fileName = name;
  if (request->state() == QWebEngineDownloadRequest::DownloadCompleted) {
    // Renamed only now; the name was kept free meanwhile.
    const QString finalName =
        QFileInfo::exists(dir.filePath(name)) ? uniqueDownloadName(folder, name, inFlight_) : name;
    result.fileName = finalName;
    result.path = dir.filePath(finalName);
    result.saved = QFile::rename(partial, result.path);
    if (!result.saved) result.error = QStringLiteral("the file could not be renamed");
  } else {
    result.error = request->state() == QWebEngineDownloadRequest::DownloadCancelled
                       ? QStringLiteral("cancelled")
                       : request->interruptReasonString();
  }
  if (!result.saved) QFile::remove(partial);
  if (events_.onDownloadFinished) events_.onDownloadFinished(result);
}

}  // namespace plugins::qt
