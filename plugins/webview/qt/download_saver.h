#pragma once
// Saves what the page downloads into the user's download folder: under the
// name the server or the page suggests (no folder part), never over an
// existing file ("name (1).ext", "name (2).ext" …), under "<name>.part"
// until complete, with no partial file left when it fails.

#include "plugins/webview/web_view.h"

#include <QObject>
#include <QSet>

class QWebEngineDownloadRequest;

namespace plugins::qt {

// The name a download is saved under in `folder`: `suggested` without any
// folder part, made unique against the files there, their partial files and
// the names of downloads still running (`taken`).
QString uniqueDownloadName(const QString& folder, const QString& suggested, const QSet<QString>& taken = {});

class DownloadSaver : public QObject {
  Q_OBJECT
 public:
  DownloadSaver(WebViewEvents& events, QObject* parent);
  // Takes a request of this view's page: saves it, or cancels it when the
  // program sends its URL elsewhere.
  void handle(QWebEngineDownloadRequest* request);

 private:
  void finish(QWebEngineDownloadRequest* request, const QString& folder, const QString& name);
  WebViewEvents& events_;
  QSet<QString> inFlight_;
};

}  // namespace plugins::qt
