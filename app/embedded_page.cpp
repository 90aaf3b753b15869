#include "app/embedded_page.h"

#include "app/app_context.h"

#include "app/log.h"
#include "app/navigation_rules.h"
#include "app/service_urls.h"
#include "app/services/push_notification_service.h"
#include "app/texts.h"
#include "app/theme.h"
#include "app/webview_screen_state.h"
#include "app/widgets/notice.h"
#include "app/widgets/screen_share_dialog.h"
#include "plugins/url_launcher/url_launcher.h"

#include <QTimer>

#include <algorithm>
#include <iterator>

namespace app {
namespace {

const QString kUserAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.0 Safari/605.1.15");

QString resourceName(plugins::PermissionResource resource) {
  switch (resource) {
    case plugins::PermissionResource::Camera: return QStringLiteral("camera");
    case plugins::PermissionResource::Microphone: return QStringLiteral("microphone");
    case plugins::PermissionResource::DisplayCapture: return QStringLiteral("screen capture");
    case plugins::PermissionResource::Notifications: return QStringLiteral("notifications");
    case plugins::PermissionResource::Geolocation: return QStringLiteral("geolocation");
    case plugins::PermissionResource::PointerLock: return QStringLiteral("pointer lock");
    case plugins::PermissionResource::Other: break;
  }
  return QStringLiteral("another permission");
}

QString urlText(const std::optional<QUrl>& url) {
  return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("null");
}

}  // namespace

QWidget* EmbeddedPage::_buildWebView(QWidget* parent) {
  auto factory = AppContext::current().engine->plugin<plugins::WebViewFactory>();
  if (!factory) {
    // Without a web view plug-in there is nothing to show under the overlay.
    auto* placeholder = new QWidget(parent);
    placeholder->setObjectName(QStringLiteral("webViewPlaceholder"));
    return placeholder;
  }
  plugins::WebViewSettings settings;
  settings.userAgent = kUserAgent;
  settings.javaScriptCanOpenWindowsAutomatically = true;
  settings.mediaPlaybackRequiresUserGesture = false;
  // The screen's own colour shows wherever the page paints nothing.
  settings.backgroundColor = theme::kScreenBackground;
  settings.allowFileAccessFromFileURLs = true;
  settings.allowUniversalAccessFromFileURLs = true;
  settings.isInspectable = true;
  settings.bridgeAllowed = navigation::bridgeAllowed;
  settings.notificationsAllowed = navigation::mayGrantPermissions;
  return factory->create(productionUrl(QStringLiteral("/")), settings, events(), parent);
}

plugins::WebViewEvents EmbeddedPage::events() {
  plugins::WebViewEvents events;
  const Liveness::Token alive = screen_.liveness();
  events.onWebViewCreated = [this, alive](plugins::WebViewController* controller) {
    if (alive) onWebViewCreated(controller);
  };
  events.onLoadStart = [this, alive](std::optional<QUrl> url) {
    if (alive) onLoadStart(url);
  };
  events.onProgressChanged = [this, alive](int percent) {
    if (alive) screen_.setState([percent](ScreenFields& f) { f.progress = percent / 100.0; });
  };
  events.onLoadStop = [this, alive](plugins::WebViewController* controller,
                                    std::optional<QUrl> url) -> QCoro::Task<void> {
    if (alive) return onLoadStop(controller, std::move(url));
    return []() -> QCoro::Task<void> { co_return; }();
  };
  events.onReceivedError = [this, alive](std::optional<QUrl> url, int code, const QString& description) {
    warningLog(texts::kLoadError + QString::number(code) + QLatin1Char(' ') + description);
    if (alive) onReceivedError(std::move(url), code, description);
  };
  events.onLoadLeftPageInPlace = [this, alive](std::optional<QUrl>) {
    if (alive) onLoadLeftPageInPlace();
  };
  events.onRenderProcessGone = [this, alive](const QString& reason) {
    if (alive) onRenderProcessGone(reason);
  };
  events.onConsoleMessage = [this](const QString& message) { onConsoleMessage(message); };
  events.shouldOverrideUrlLoading = [this](const plugins::NavigationAction& action) {
    return shouldOverrideUrlLoading(action);
  };
  events.onCreateWindow = [this](const plugins::CreateWindowRequest& request) { return onCreateWindow(request); };
  events.onPermissionRequest = [this](const plugins::PermissionRequest& request) {
    return onPermissionRequest(request);
  };
  events.onDownloadRequested = [this](const QUrl& url) { return onDownloadRequested(url); };
  events.onDownloadFinished = [this, alive](const plugins::DownloadResult& result) {
    if (alive) onDownloadFinished(result);
  };
  events.onUntrustedCertificate = [this, alive](const QUrl& url, const QString& issuer, const QString& description) {
    if (alive) onUntrustedCertificate(url, issuer, description);
  };
  events.onDisplayCaptureRequested = [this, alive](std::shared_ptr<plugins::DisplayCaptureRequest> request) {
    if (alive)
      onDisplayCaptureRequested(std::move(request));
    else
      request->refuse();
  };
  events.onDisplayCaptureChanged = [this, alive](bool capturing) {
    // Not awaited: the host's answer is not needed.
    if (alive) screen_.hostMessages()._updateScreenShareStatus(capturing);
  };
  events.onDisplayCaptureUnavailable = [this, alive](plugins::CaptureUnavailable why, const QString& detail) {
    if (alive) onDisplayCaptureUnavailable(why, detail);
  };
  events.onDesktopCaptureReport = [](const plugins::DesktopCaptureReport& report) { onDesktopCaptureReport(report); };
  return events;
}

void EmbeddedPage::onUntrustedCertificate(const QUrl& url, const QString& issuer, const QString& description) {
  const QString host = url.host();
  warningLog(texts::kUntrustedLine.arg(host, issuer.isEmpty() ? QStringLiteral("an unknown issuer") : issuer,
                                       description));
  // One notice for a host while it is on the screen; each failed load would add another.
  if (untrustedNotice_ && untrustedHost_ == host) return;
  if (untrustedNotice_) untrustedNotice_->deleteLater();
  NoticeOptions options;
  options.error = true;
  options.persist = true;
  untrustedHost_ = host;
  untrustedNotice_ = showNotice(
      screen_.screen(),
      issuer.isEmpty() ? texts::kUntrustedNoticeNoIssuer.arg(host) : texts::kUntrustedNotice.arg(host, issuer), options);
}

void EmbeddedPage::onDisplayCaptureRequested(std::shared_ptr<plugins::DisplayCaptureRequest> request) {
  // One question at a time: a page that asks again meanwhile is refused.
  if (shareDialog_ && shareDialog_->isShown()) {
    warningLog(texts::kShareBusyLine);
    request->refuse();
    return;
  }
  shareDialog_ = ScreenShareDialog::show(screen_.screen(), std::move(request));
}

void EmbeddedPage::onDisplayCaptureUnavailable(plugins::CaptureUnavailable why, const QString& detail) {
  const bool noPortal = why == plugins::CaptureUnavailable::NoScreenCastPortal;
  warningLog(noPortal ? texts::kShareNoPortalLine.arg(detail) : texts::kShareUnavailableLine);
  if (unavailableNotice_) return;
  NoticeOptions options;
  options.error = true;
  options.displayTime = std::chrono::seconds(8);
  unavailableNotice_ = showNotice(screen_.screen(), noPortal ? texts::kShareNoPortal : texts::kShareUnavailable, options);
}

void EmbeddedPage::onDesktopCaptureReport(const plugins::DesktopCaptureReport& report) {
  using Kind = plugins::DesktopCaptureReport::Kind;
  switch (report.kind) {
    case Kind::Asked: debugLog(texts::kSharePortalAskedLine); break;
    case Kind::Started: debugLog(texts::kSharePortalStartedLine.arg(report.detail)); break;
    case Kind::Cancelled: debugLog(texts::kSharePortalCancelledLine); break;
    case Kind::Failed: warningLog(texts::kSharePortalFailedLine.arg(report.detail)); break;
    case Kind::Busy: warningLog(texts::kShareBusyLine); break;
    case Kind::Ended: debugLog(texts::kSharePortalEndedLine.arg(report.detail)); break;
  }
}

void EmbeddedPage::onWebViewCreated(plugins::WebViewController* controller) {
  ScreenFields& fields = screen_.fields();
  fields.webViewController = controller;
  if (fields.pendingUrl) {
    controller->loadUrl(QUrl(*fields.pendingUrl, QUrl::StrictMode));
    fields.pendingUrl.reset();
  }
  screen_.bridge().attach(controller);
}

void EmbeddedPage::onLoadStart(const std::optional<QUrl>& url) {
  debugLog(texts::kLoadStart + urlText(url));
  // Another load replaces the one that failed.
  failedForNetwork_.reset();
  screen_.setState([](ScreenFields& f) { f.isLoading = true; });
}

QCoro::Task<void> EmbeddedPage::onLoadStop(plugins::WebViewController* controller, std::optional<QUrl> url) {
  const Liveness::Token alive = screen_.liveness();
  documentShown_ = true;
  upgradesInARow_ = 0;
  debugLog(texts::kLoadStop + urlText(url));
  // A page is shown: what kept it away is no longer the news.
  if (untrustedNotice_) untrustedNotice_->deleteLater();
  if (unreachableNotice_) unreachableNotice_->deleteLater();
  screen_.setState([](ScreenFields& f) { f.isLoading = false; });
  PageBridge& bridge = screen_.bridge();
  co_await bridge._injectJitsiPermissionScript(controller);
  if (!alive) co_return;
  if (AppContext::current().firebaseReady) bridge._injectFCMToken(PushNotificationService::fcmToken);
  bridge.runHeldTaps();
}

void EmbeddedPage::onConsoleMessage(const QString& message) {
  using namespace std::chrono_literals;
  // A page that logs in a loop must not drown the system log: at most
  // kConsoleLinesPer10s lines in ten seconds, the rest counted.
  const std::chrono::milliseconds now = AppContext::current().clock->monotonic();
  if (!consoleWindowStart_ || now - *consoleWindowStart_ >= 10s) {
    if (consoleDropped_) warningLog(texts::kConsoleDropped.arg(consoleDropped_));
    consoleWindowStart_ = now;
    consoleLines_ = 0;
    consoleDropped_ = 0;
  }
  if (++consoleLines_ > kConsoleLinesPer10s) {
    ++consoleDropped_;
    return;
  }
  debugLog(texts::kConsole + message);
}

namespace {

// The engine's errors of a missing network: the name not resolved, the
// connection refused or reset, no network at all, the network changed.
bool isNetworkError(int code) {
  static constexpr int kNetworkErrors[] = {-21, -101, -102, -105, -106, -109};
  return std::find(std::begin(kNetworkErrors), std::end(kNetworkErrors), code) != std::end(kNetworkErrors);
}

// Failures the person can act on: the network or the name missing, the
// connection refused, reset or timed out, the proxy refusing. A load the page
// or the program stops on purpose (a download, a link opened outside: -3,
// aborted) is none of them.
bool isUnreachable(int code) {
  static constexpr int kUnreachable[] = {
      -7,    // timed out
      -21,   // the network changed
      -100,  // connection closed
      -101,  // connection reset
      -102,  // connection refused
      -103,  // connection aborted
      -104,  // connection failed
      -105,  // name not resolved
      -106,  // internet disconnected
      -109,  // address unreachable
      -111,  // tunnel (proxy CONNECT) failed
      -115,  // proxy authentication unsupported
      -118,  // connection timed out
      -127,  // proxy authentication requested
      -130,  // proxy connection failed
      -137,  // name resolution failed
  };
  return std::find(std::begin(kUnreachable), std::end(kUnreachable), code) != std::end(kUnreachable);
}

}  // namespace

void EmbeddedPage::onReceivedError(std::optional<QUrl> url, int code, const QString&) {
  screen_.bridge().dropHeldTap(texts::kTapDroppedLoadFailed);
  if (isNetworkError(code) && url && !url->isEmpty()) failedForNetwork_ = std::move(url);
  if (!isUnreachable(code) || unreachableNotice_) return;
  // Over the overlay, which stays as it is: the page opens by itself when
  // the network returns (onNetworkReturned).
  NoticeOptions options;
  options.persist = true;
  unreachableNotice_ = showNotice(screen_.screen(), texts::kServiceUnreachable, options);
}

void EmbeddedPage::onNetworkReturned() {
  plugins::WebViewController* controller = screen_.fields().webViewController;
  const auto url = std::exchange(failedForNetwork_, std::nullopt);
  if (!controller || !url) return;
  debugLog(texts::kReloadAfterNetwork + url->toString(QUrl::FullyEncoded));
  controller->loadUrl(*url);
}

void EmbeddedPage::onLoadLeftPageInPlace() {
  // The document that was shown is still there and usable; the overlay stays
  // only while nothing was ever shown.
  if (documentShown_) screen_.setState([](ScreenFields& f) { f.isLoading = false; });
}

QCoro::Task<void> EmbeddedPage::onRenderProcessGone(QString reason) {
  using namespace std::chrono_literals;
  const Liveness::Token alive = screen_.liveness();
  // The first death reloads at once; one within a minute of the reload after
  // the last waits longer before each try, so a page that kills its renderer
  // never spins. Counted from the reload, not the death: after the longest
  // wait the next death is always more than a minute after the last one.
  static constexpr std::chrono::seconds kBackOff[] = {0s, 2s, 10s, 60s};
  Clock& clock = *AppContext::current().clock;
  const bool again = lastRendererReload_ && clock.monotonic() - *lastRendererReload_ < 60s;
  rendererDeaths_ = again ? std::min<int>(rendererDeaths_ + 1, std::size(kBackOff) - 1) : 0;
  const std::chrono::seconds delay = kBackOff[rendererDeaths_];
  warningLog(texts::kRendererGone.arg(reason).arg(delay.count()));
  screen_.setState([](ScreenFields& f) {
    f.isLoading = true;
    f.progress = 0;
  });
  if (delay > 0s) co_await AppContext::current().clock->wait(delay);
  if (!alive) co_return;
  lastRendererReload_ = AppContext::current().clock->monotonic();
  if (plugins::WebViewController* controller = screen_.fields().webViewController) controller->reload();
}

plugins::NavigationPolicy EmbeddedPage::shouldOverrideUrlLoading(const plugins::NavigationAction& action) {
  if (!action.url) return plugins::NavigationPolicy::Allow;
  const QUrl& url = *action.url;
  switch (navigation::decide(url, action.isMainFrame)) {
    case navigation::Decision::Show:
      return plugins::NavigationPolicy::Allow;
    case navigation::Decision::LoadAsHttps:
      // The refused navigation ends as a failed load; the https form is
      // loaded instead, unless that keeps leading back to http.
      if (++upgradesInARow_ > 3) {
        warningLog(texts::kUpgradeLoop + url.toString(QUrl::FullyEncoded));
        return plugins::NavigationPolicy::Cancel;
      }
      // On a later turn: the engine's decision is answered first.
      QTimer::singleShot(0, &screen_, [this, alive = screen_.liveness(), secure = navigation::httpsForm(url)] {
        if (alive && screen_.fields().webViewController) screen_.fields().webViewController->loadUrl(secure);
      });
      return plugins::NavigationPolicy::Cancel;
    case navigation::Decision::OpenOutside:
      if (mayOpenAnotherFromThePage())
        openOutside(url);
      else
        warningLog(texts::kTooManyOpens + url.toString(QUrl::FullyEncoded));
      return plugins::NavigationPolicy::Cancel;
    case navigation::Decision::Cancel:
      return plugins::NavigationPolicy::Cancel;
  }
  return plugins::NavigationPolicy::Cancel;
}

bool EmbeddedPage::onDownloadRequested(const QUrl& url) {
  // A download link skips the navigation decision; the same rule holds for it:
  // the service's /files/ and /downloads/ and other sites' files open outside.
  // It counts against the same brake as the page's navigations.
  if (navigation::decide(url, /*isMainFrame=*/true) == navigation::Decision::OpenOutside) {
    if (mayOpenAnotherFromThePage())
      openOutside(url);
    else
      warningLog(texts::kTooManyOpens + url.toString(QUrl::FullyEncoded));
    return false;
  }
  return true;
}

void EmbeddedPage::onDownloadFinished(const plugins::DownloadResult& result) {
  if (!result.saved) {
    errorLog(texts::kDownloadFailedLine.arg(result.fileName, result.error));
    NoticeOptions failed;
    failed.error = true;
    showNotice(screen_.screen(), texts::kDownloadFailed.arg(result.fileName), failed);
    return;
  }
  debugLog(texts::kDownloadSavedLine.arg(result.fileName));
  NoticeOptions options;
  options.actionLabel = texts::kShowInFolder;
  options.onAction = [path = result.path] {
    if (auto launcher = AppContext::current().engine->plugin<plugins::UrlLauncher>()) launcher->showInFileManager(path);
  };
  options.displayTime = std::chrono::seconds(8);
  showNotice(screen_.screen(), texts::kDownloadSaved.arg(result.fileName), options);
}

bool EmbeddedPage::mayOpenAnotherFromThePage() {
  const QDateTime now = AppContext::current().clock->now();
  recentOpens_.removeIf([&](const QDateTime& at) { return at.msecsTo(now) >= 10'000; });
  if (recentOpens_.size() >= 3) return false;
  recentOpens_.append(now);
  return true;
}

plugins::PermissionResponse EmbeddedPage::onPermissionRequest(const plugins::PermissionRequest& request) {
  if (navigation::mayGrantPermissions(request.origin)) return plugins::PermissionResponse{true, request.resources};
  QStringList names;
  for (const plugins::PermissionResource resource : request.resources) names.append(resourceName(resource));
  warningLog(texts::kPermissionDenied.arg(names.join(QStringLiteral(", ")), request.origin.toString(QUrl::FullyEncoded)));
  return plugins::PermissionResponse{false, {}};
}

bool EmbeddedPage::onCreateWindow(const plugins::CreateWindowRequest& request) {
  // Only a user's click leaves the page; a script's window.open is dropped.
  if (request.userGesture && request.url) openOutside(*request.url);
  return false;
}

void EmbeddedPage::openOutside(const QUrl& url) {
  if (!navigation::mayOpenExternally(url.scheme().toLower())) {
    warningLog(texts::kBlockedScheme + url.toString(QUrl::FullyEncoded));
    return;
  }
  QTimer::singleShot(0, &screen_, [url] {
    auto launcher = AppContext::current().engine->plugin<plugins::UrlLauncher>();
    if (!launcher) return;
    // The desktop's answer is not examined.
    launcher->launch(url);
  });
}

}  // namespace app
