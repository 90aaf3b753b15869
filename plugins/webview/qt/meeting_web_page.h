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
};

}  // namespace plugins::qt
