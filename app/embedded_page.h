#pragma once
// The embedded meeting page: the web view's creation and settings, and what
// the screen does at each event the view reports (loads, progress, console,
// navigations, new windows, permissions).

#include "plugins/webview/web_view.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>

class QWidget;

namespace app {

class ScreenShareDialog;
class WebViewScreenState;

class EmbeddedPage {
 public:
  explicit EmbeddedPage(WebViewScreenState& screen) : screen_(screen) {}

  // The web view under the overlay, or a placeholder without a web view plug-in.
  QWidget* _buildWebView(QWidget* parent);
  // The handlers of the view's events.
  plugins::WebViewEvents events();
  // The network came back (or the machine woke): a load that failed for want
  // of it is made again, with the overlay as any load. Nothing else reloads.
  void onNetworkReturned();

 private:
  void onWebViewCreated(plugins::WebViewController* controller);
  void onLoadStart(const std::optional<QUrl>& url);
  QCoro::Task<void> onLoadStop(plugins::WebViewController* controller, std::optional<QUrl> url);
  void onReceivedError(std::optional<QUrl> url, int code, const QString& description);
  void onConsoleMessage(const QString& message);
  void onLoadLeftPageInPlace();
  QCoro::Task<void> onRenderProcessGone(QString reason);
  plugins::NavigationPolicy shouldOverrideUrlLoading(const plugins::NavigationAction& action);
  bool onCreateWindow(const plugins::CreateWindowRequest& request);
  plugins::PermissionResponse onPermissionRequest(const plugins::PermissionRequest& request);
  bool onDownloadRequested(const QUrl& url);
  void onDownloadFinished(const plugins::DownloadResult& result);
  void onUntrustedCertificate(const QUrl& url, const QString& issuer, const QString& description);
  void onDisplayCaptureRequested(std::shared_ptr<plugins::DisplayCaptureRequest> request);
  void onDisplayCaptureUnavailable(plugins::CaptureUnavailable why, const QString& detail);
  static void onDesktopCaptureReport(const plugins::DesktopCaptureReport& report);
  // Hands a URL that leaves the page to the desktop, on a later turn of the
  // event loop: the web engine's decision must be answered at once.
  void openOutside(const QUrl& url);
  // The page's own navigations open at most 3 URLs outside within 10 s.
  bool mayOpenAnotherFromThePage();

  WebViewScreenState& screen_;
  // A load completed once: there is a document to fall back on.
  bool documentShown_ = false;
  // The renderer's deaths in a row, each within a minute of the reload after
  // the one before (on the monotonic clock).
  int rendererDeaths_ = 0;
  std::optional<std::chrono::milliseconds> lastRendererReload_;
  // When the page's navigations last opened URLs outside.
  QList<QDateTime> recentOpens_;
  static constexpr int kConsoleLinesPer10s = 100;
  std::optional<std::chrono::milliseconds> consoleWindowStart_;
  int consoleLines_ = 0;
  int consoleDropped_ = 0;
  // Plain-http addresses loaded as https since the last load that completed:
  // a server that answers the https form with a redirect to http loops.
  int upgradesInARow_ = 0;
  // The address of the last load, when it failed for want of a network.
  std::optional<QUrl> failedForNetwork_;
  // The notice of a certificate that was not trusted, and its host.
  QPointer<QWidget> untrustedNotice_;
  // Says the service cannot be reached, from a failed load to the next shown one.
  QPointer<QWidget> unreachableNotice_;
  QString untrustedHost_;
  // The question before the page may show the screen, while it is asked.
  QPointer<ScreenShareDialog> shareDialog_;
  // The notice that this session cannot show the screen, while it is shown.
  QPointer<QWidget> unavailableNotice_;
};

}  // namespace app
