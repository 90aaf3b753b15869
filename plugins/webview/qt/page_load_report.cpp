/*
 * Turns the address a page's script reports into a QUrl and hands it to the callback, ignoring
 * invalid ones.
 */
#include "plugins/webview/qt/page_load_report.h"

namespace plugins::qt {

PageLoadReport::PageLoadReport(std::function<void(const QUrl&)> loaded, QObject* parent)
    : QObject(parent), loaded_(std::move(loaded)) {}

void PageLoadReport::documentLoaded(const QString& documentUrl) {
  const QUrl url(documentUrl, QUrl::StrictMode);
  if (url.isValid() && loaded_) loaded_(url);
}

}  // namespace plugins::qt
