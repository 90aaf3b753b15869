#pragma once
// The QWebEnginePage of the embedded page: reports its events to the
// program's handlers, translated from QtWebEngine's terms.

#include "plugins/webview/qt/display_capture.h"
#include "plugins/webview/web_view.h"

#include <QSet>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>

#include <optional>

namespace plugins::qt {

class MeetingWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  MeetingWebPage(QWebEngineProfile* profile, WebViewEvents& events, QObject* parent);

  // Set by the view once it exists; load-stop handlers receive it.
  void setController(WebViewController* controller) { controller_ = controller; }
  DisplayCapture& displayCapture() { return *displayCapture_; }

  // The main frame's document says its load event has been dispatched
  // (page_load_report.h). When that document is the one the load in flight
  // committed, the load has ended for the program: the page is ready, and the
  // engine's own end, which may wait for requests the page's load handlers
  // started, then closes nothing more.
  void documentLoaded(const QUrl& documentUrl);

 signals:
  // The renderer ended abnormally: script evaluations waiting on it will not be answered.
  void rendererGone();
  // A load ended; said before the program hears of it (and shows the page).
  void loadEnding();

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  void onLoadingChanged(const QWebEngineLoadingInfo& info);

  void onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode);
  void onCertificateError(const QWebEngineCertificateError& error);

  WebViewEvents& events_;
  WebViewController* controller_ = nullptr;
  DisplayCapture* displayCapture_ = nullptr;
  // Main-frame navigations our own decision refused: QtWebEngine still reports
  // them as loads that started and failed, but for the program they never started.
  QSet<QUrl> refused_;
  // The main-frame navigation in flight. QtWebEngine gives loads no id: a
  // start opens it, the next end closes it. A redirect our decision refused
  // belongs to it (its end carries the redirect's URL, not the start's).
  bool redirectRefused_ = false;
  // Whether a reported start has had no end yet, and a navigation our
  // decision let replace it meanwhile (see acceptNavigationRequest).
  bool loadInFlight_ = false;
  std::optional<QUrl> replacing_;
  // The load in flight was ended by its document's load event, and the
  // engine's end of that same load is still to come. Until it comes the
  // engine reports no start for a new navigation either (it is still
  // loading): one our decision lets through replaces the ended load.
  bool engineEndPending_ = false;
  // When the load in flight began (ms since the epoch, the clock the engine
  // stamps its history entries with): a document whose entry is older is
  // the page shown before it, not the load's own.
  qint64 loadStartedAt_ = 0;
  qint64 navigationAllowedAt_ = 0;
};

}  // namespace plugins::qt
