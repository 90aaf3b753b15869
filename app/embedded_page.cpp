// The embedded meeting page: its creation and settings, the navigation
// rules, and what happens at each event the web view reports.

#include "app/app_context.h"
#include "app/log.h"
#include "app/services/push_notification_service.h"
#include "app/theme.h"
#include "app/webview_screen_state.h"
#include "korvel/config.h"
#include "plugins/url_launcher/url_launcher.h"

#include <QLabel>
#include <QTimer>

namespace app {
namespace {

const QString kUserAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) "
    "Version/17.0 Safari/605.1.15");

QUrl startUrl() {
  return QUrl(QStringLiteral("https://") + QLatin1String(korvel::config::kProductionHost) + QLatin1Char('/'));
}

bool isUnderDomain(const QString& host, const QString& domain) {
  return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

// Schemes the web view shows itself; anything else leaves the page.
bool isShownInView(const QString& scheme) {
  static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                   QStringLiteral("data"), QStringLiteral("blob"), QStringLiteral("file")};
  return schemes.contains(scheme);
}

// Schemes handed to the desktop's opener. Anything else (smb, ssh, another
// program's scheme) would let a link in a chat message start any handler
// program on the machine, so it is refused.
bool mayOpenExternally(const QString& scheme) {
  static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                   QStringLiteral("tel"), QStringLiteral("korvelmeet")};
  return schemes.contains(scheme);
}

QString urlText(const std::optional<QUrl>& url) {
  return url ? url->toString(QUrl::FullyEncoded) : QStringLiteral("null");
}

// Hands a URL that leaves the page to the desktop, on a later turn of the
// event loop: the web engine's decision must be answered at once.
void openOutside(const QUrl& url, QObject* context) {
  if (!mayOpenExternally(url.scheme().toLower())) {
    debugLog(QStringLiteral("Blocked opening a link with an unsupported scheme: ") + url.toString(QUrl::FullyEncoded));
    return;
  }
  QTimer::singleShot(0, context, [url] {
    auto launcher = AppContext::current().engine->plugin<plugins::UrlLauncher>();
    if (!launcher) return;
    // The desktop's answer is not examined.
    launcher->launch(url);
  });
}

// The host test: the service's domain, the conference domain, or no host at all.
bool hostPasses(const QUrl& url) {
  const QString host = url.host().toLower();
  return host.isEmpty() || isUnderDomain(host, QLatin1String(korvel::config::kServiceDomain)) ||
         isUnderDomain(host, QLatin1String(korvel::config::kConferenceDomain));
}

}  // namespace

bool WebViewScreenState::isAllowedDomain(const QUrl& url) const {
  if (!hostPasses(url)) return false;
  const QString path = url.path(QUrl::FullyEncoded);
  return !path.contains(QLatin1String("/files/")) && !path.contains(QLatin1String("/downloads/"));
}

QWidget* WebViewScreenState::_buildWebView() {
  auto factory = AppContext::current().engine->plugin<plugins::WebViewFactory>();
  if (!factory) {
    // Without a web view plug-in there is nothing to show under the overlay.
    auto* placeholder = new QWidget(screen_);
    placeholder->setObjectName(QStringLiteral("webViewPlaceholder"));
    return placeholder;
  }
  plugins::WebViewSettings settings;
  settings.userAgent = kUserAgent;
  settings.javaScriptCanOpenWindowsAutomatically = true;
  settings.mediaPlaybackRequiresUserGesture = false;
  settings.transparentBackground = true;
  settings.allowFileAccessFromFileURLs = true;
  settings.allowUniversalAccessFromFileURLs = true;
  settings.isInspectable = true;
  settings.mixedContentAlwaysAllow = true;
  settings.supportMultipleWindows = true;
  // The bridge answers only the service's own https pages, so no foreign
  // document can read the push token or drive the tray icon.
  settings.bridgeAllowed = [](const QUrl& pageUrl) {
    return pageUrl.scheme() == QLatin1String("https") && !pageUrl.host().isEmpty() && hostPasses(pageUrl);
  };
  return factory->create(startUrl(), settings, pageEvents(), screen_);
}

plugins::WebViewEvents WebViewScreenState::pageEvents() {
  plugins::WebViewEvents events;
  const auto alive = alive_;

  events.onWebViewCreated = [this, alive](plugins::WebViewController* controller) {
    if (!*alive) return;
    _webViewController = controller;
    if (_pendingUrl) {
      controller->loadUrl(QUrl(*_pendingUrl, QUrl::StrictMode));
      _pendingUrl.reset();
    }
    controller->addJavaScriptHandler(QStringLiteral("micStatusHandler"),
                                     [this](const QJsonArray& args) { return micStatusHandler(args); });
    controller->addJavaScriptHandler(QStringLiteral("getFCMToken"),
                                     [this](const QJsonArray& args) { return getFCMTokenHandler(args); });
  };

  events.onLoadStart = [this, alive](std::optional<QUrl> url) {
    if (!*alive) return;
    debugLog(QStringLiteral("LOAD START: ") + urlText(url));
    setState([this] { _isLoading = true; });
  };

  events.onProgressChanged = [this, alive](int percent) {
    if (!*alive) return;
    setState([this, percent] { _progress = percent / 100.0; });
  };

  events.onLoadStop = [this, alive](plugins::WebViewController* controller,
                                    std::optional<QUrl> url) -> QCoro::Task<void> {
    if (!*alive) co_return;
    debugLog(QStringLiteral("LOAD STOP: ") + urlText(url));
    setState([this] { _isLoading = false; });
    co_await _injectJitsiPermissionScript(controller);
    if (!*alive) co_return;
    if (AppContext::current().firebaseReady) _injectFCMToken(PushNotificationService::fcmToken);
    for (const QCborMap& tap : std::exchange(pendingTaps_, {})) runNotificationTapScript(tap);
  };

  events.onReceivedError = [](std::optional<QUrl>, int code, const QString& description) {
    debugLog(QStringLiteral("LOAD ERROR: ") + QString::number(code) + QLatin1Char(' ') + description);
  };

  events.onConsoleMessage = [](const QString& message) { debugLog(QStringLiteral("WebView Console: ") + message); };

  events.shouldOverrideUrlLoading = [this](const plugins::NavigationAction& action) {
    if (!action.url) return plugins::NavigationPolicy::Allow;
    const QUrl& url = *action.url;
    if (isShownInView(url.scheme().toLower()) && isAllowedDomain(url)) return plugins::NavigationPolicy::Allow;
    openOutside(url, this);
    return plugins::NavigationPolicy::Cancel;
  };

  events.onCreateWindow = [this](const plugins::CreateWindowRequest& request) {
    // Only a user's click leaves the page; a script's window.open is dropped.
    if (request.userGesture && request.url) openOutside(*request.url, this);
    return false;
  };

  events.onPermissionRequest = [](const plugins::PermissionRequest& request) {
    return plugins::PermissionResponse{true, request.resources};
  };
  return events;
}

}  // namespace app
