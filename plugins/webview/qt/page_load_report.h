#pragma once
// The main frame's load event as the page's own script reports it. The
// engine says a load has ended only when the page has stopped loading
// altogether: with Qt 6.8 that waits for the requests the page's load
// handlers start, and on either release for any frame they add, while the
// document is loaded and drawn well before.

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace plugins::qt {

// Published on the page's web channel; the bridge script calls it once per
// document, when its load event has been dispatched. What it says is the
// page's word: the page decides what to do with it (MeetingWebPage).
class PageLoadReport : public QObject {
  Q_OBJECT
 public:
  static constexpr char kChannelName[] = "korvelPageLoad";
  PageLoadReport(std::function<void(const QUrl& documentUrl)> loaded, QObject* parent);

  Q_INVOKABLE void documentLoaded(const QString& documentUrl);

 private:
  std::function<void(const QUrl&)> loaded_;
};

}  // namespace plugins::qt
