#pragma once
// Saves what the page downloads into the user's download folder: under the
// name the server or the page suggests (no folder part), never over an
// existing file ("name (1).ext", "name (2).ext" …), under "<name>.part"
// until complete, with no partial file left when it fails.

#include "plugins/webview/web_view.h"

#include <QHash>
#include <QObject>
#include <QSet>

class QWebEngineDownloadRequest;

namespace plugins::qt {

// `suggested` as a name that is safe to save and to show: no folder part, no
// control or direction-override characters, no leading dot, and short enough
// that the engine's in-progress name ("<name> (N).part.download") fits a file
// name; the last extension is kept. "download" when nothing is left.
QString safeDownloadName(const QString& suggested);

// The name a download is saved under in `folder`: safeDownloadName(suggested),
// made unique against the files there, their partial files and the names of
// downloads still running (`taken`).
QString uniqueDownloadName(const QString& folder, const QString& suggested, const QSet<QString>& taken = {});

class DownloadSaver : public QObject {
  Q_OBJECT
 public:
  DownloadSaver(WebViewEvents& events, QObject* parent);
  // Takes a request of this view's page: saves it, or cancels it when the
  // program sends its URL elsewhere.
  void handle(QWebEngineDownloadRequest* request);

 private:
  // Reports the end of a download once: completed, cancelled, or interrupted
  // (which the engine could resume, but nothing here would).
  void finish(QWebEngineDownloadRequest* request, const QString& folder, const QString& name);
  void report(const DownloadResult& result);
  WebViewEvents& events_;
  QSet<QString> inFlight_;
  QSet<QWebEngineDownloadRequest*> ended_;
  // Names by the engine's download id: the engine asks again for a download
  // it resumes by itself (a connection lost mid-way), and it keeps its name.
  QHash<quint32, QString> names_;
};

}  // namespace plugins::qt
