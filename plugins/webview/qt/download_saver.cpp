#include "plugins/webview/qt/download_saver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineDownloadRequest>

namespace plugins::qt {
namespace {

const QString kPartial = QStringLiteral(".part");
// What the engine appends to the path it writes while a download runs.
const QString kEngineInProgress = QStringLiteral(".download");
// A file name holds at most 255 bytes; the name must leave room for a number
// (" (9999)") and for both in-progress suffixes.
constexpr int kMaxNameBytes = 255 - 7 - 5 - 9;
// Longer "extensions" are part of the name.
constexpr int kMaxExtensionChars = 16;

bool isBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The name before its last extension, and the extension with its dot.
std::pair<QString, QString> splitExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0 || name.size() - dot - 1 > kMaxExtensionChars || dot == name.size() - 1) return {name, QString()};
  return {name.left(dot), name.mid(dot)};
}

QString withNumber(const QString& name, int n) {
  if (n == 0) return name;
  // "my.v2.pdf" → "my.v2 (1).pdf": the number goes before the last extension.
  const auto [base, extension] = splitExtension(name);
  // One pass: a "%1" in the page's name is no place for the number.
  return QStringLiteral("%1 (%2)%3").arg(base, QString::number(n), extension);
}

// Cuts the part before the extension, whole characters at a time, until the
// name fits kMaxNameBytes.
QString fitted(const QString& name) {
  if (name.toUtf8().size() <= kMaxNameBytes) return name;
  auto [base, extension] = splitExtension(name);
  const int room = kMaxNameBytes - int(extension.toUtf8().size());
  while (!base.isEmpty() && base.toUtf8().size() > room) {
    base.chop(1);
    if (!base.isEmpty() && base.back().isHighSurrogate()) base.chop(1);
  }
  return base.trimmed() + extension;
}

}  // namespace

QString safeDownloadName(const QString& suggested) {
  QString name = suggested;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  name = name.section(QLatin1Char('/'), -1);
  // No control characters (a terminal or a file list would act on them) and
  // no direction overrides ("invoice\u202Etxt.exe" reads "invoiceexe.txt").
  QString clean;
  for (const char32_t c : name.toUcs4()) {
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Other_Control || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph || isBidiControl(c))
      continue;
    clean += QString::fromUcs4(&c, 1);
  }
  // No hidden file: a leading dot ("~/.bashrc" with the download folder at home).
  qsizetype start = 0;
  while (start < clean.size() && (clean[start] == QLatin1Char('.') || clean[start].isSpace())) ++start;
  clean = fitted(clean.mid(start).trimmed());
  return clean.isEmpty() ? QStringLiteral("download") : clean;
}

QString uniqueDownloadName(const QString& folder, const QString& suggested, const QSet<QString>& taken) {
  const QString name = safeDownloadName(suggested);
  const QDir dir(folder);
  for (int n = 0;; ++n) {
    const QString candidate = withNumber(name, n);
    if (!taken.contains(candidate) && !QFileInfo::exists(dir.filePath(candidate)) &&
        !QFileInfo::exists(dir.filePath(candidate + kPartial)) &&
        !QFileInfo::exists(dir.filePath(candidate + kPartial + kEngineInProgress)))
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
  const QString name = names_.contains(request->id()) ? names_.value(request->id())
                                                      : uniqueDownloadName(folder, request->downloadFileName(), inFlight_);
  if (!QDir().mkpath(folder)) {
    request->cancel();
    DownloadResult result;
    result.fileName = name;
    result.error = QStringLiteral("the download folder %1 could not be created").arg(folder);
    report(result);
    return;
  }
  // Kept while it runs, so a second download with the same name is numbered.
  inFlight_.insert(name);
  names_.insert(request->id(), name);
  request->setDownloadDirectory(folder);
  request->setDownloadFileName(name + kPartial);
  connect(request, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, request, folder, name] {
    if (request->isFinished()) finish(request, folder, name);
  });
  connect(request, &QWebEngineDownloadRequest::stateChanged, this,
          [this, request, folder, name](QWebEngineDownloadRequest::DownloadState state) {
            if (state == QWebEngineDownloadRequest::DownloadInterrupted) finish(request, folder, name);
          });
  connect(request, &QObject::destroyed, this, [this, request] { ended_.remove(request); });
  request->accept();
}

void DownloadSaver::finish(QWebEngineDownloadRequest* request, const QString& folder, const QString& name) {
  if (ended_.contains(request)) return;
  ended_.insert(request);
  inFlight_.remove(name);
  names_.remove(request->id());
  const QDir dir(folder);
  const QString partial = dir.filePath(name + kPartial);
  DownloadResult result;
  result.fileName = name;
  bool keepPartial = false;
  if (request->state() == QWebEngineDownloadRequest::DownloadCompleted) {
    // Renamed only now; the name was kept free meanwhile.
    const QString finalName =
        QFileInfo::exists(dir.filePath(name)) ? uniqueDownloadName(folder, name, inFlight_) : name;
    result.fileName = finalName;
    result.path = dir.filePath(finalName);
    result.saved = QFile::rename(partial, result.path);
    // The file is complete: it stays, under its partial name, rather than be lost.
    keepPartial = !result.saved;
    if (!result.saved) result.error = QStringLiteral("the file could not be renamed; it is kept as %1").arg(partial);
  } else if (request->state() == QWebEngineDownloadRequest::DownloadInterrupted) {
    result.error = request->interruptReasonString();
    // Nothing resumes it: the engine lets go of it and its file.
    request->cancel();
  } else {
    result.error = QStringLiteral("cancelled");
  }
  if (!keepPartial) {
    QFile::remove(partial);
    QFile::remove(partial + kEngineInProgress);
  }
  report(result);
}

void DownloadSaver::report(const DownloadResult& result) {
  if (events_.onDownloadFinished) events_.onDownloadFinished(result);
}

}  // namespace plugins::qt
