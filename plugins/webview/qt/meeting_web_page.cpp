#include "plugins/webview/qt/meeting_web_page.h"

#include "plugins/proxy/proxy_login.h"
#include "plugins/webview/qt/page_permissions.h"

#include <algorithm>

#include <QAuthenticator>
#include <QDateTime>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWidget>

namespace plugins::qt {
namespace {

// net::ERR_ABORTED: the load ended without a document (a 204 answer, a
// download, a navigation cancelled on the way).
constexpr int kAborted = -3;

QString terminationReason(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
  switch (status) {
    case QWebEnginePage::CrashedTerminationStatus: return QStringLiteral("crashed, exit code %1").arg(exitCode);
    case QWebEnginePage::KilledTerminationStatus: return QStringLiteral("killed, exit code %1").arg(exitCode);
    case QWebEnginePage::AbnormalTerminationStatus: return QStringLiteral("ended abnormally, exit code %1").arg(exitCode);
    case QWebEnginePage::NormalTerminationStatus: break;
  }
  return QStringLiteral("ended, exit code %1").arg(exitCode);
}

std::optional<QUrl> optionalUrl(const QUrl& url) {
  if (url.isEmpty()) return std::nullopt;
  return url;
}

}  // namespace

MeetingWebPage::MeetingWebPage(QWebEngineProfile* profile, WebViewEvents& events, QObject* parent)
    : QWebEnginePage(profile, parent), events_(events) {
  connect(this, &QWebEnginePage::loadingChanged, this, &MeetingWebPage::onLoadingChanged);
  connect(this, &QWebEnginePage::loadProgress, this, [this](int percent) {
    if (events_.onProgressChanged) events_.onProgressChanged(percent);
  });
  auto decide = [this](const QUrl& origin, const QList<PermissionResource>& asked) {
    if (!events_.onPermissionRequest) return false;
    const PermissionResponse response = events_.onPermissionRequest(PermissionRequest{origin, asked});
    return response.grant && std::all_of(asked.begin(), asked.end(),
                                         [&](PermissionResource r) { return response.resources.contains(r); });
  };
  displayCapture_ = new DisplayCapture(this, events_, [decide](const QUrl& origin) {
    return decide(origin, {PermissionResource::DisplayCapture});
  });
  answerPermissionRequests(this, decide, [this](const QUrl& origin, std::function<void(bool)> answer) {
    displayCapture_->askPermission(origin, std::move(answer));
  });
  connect(this, &QWebEnginePage::renderProcessTerminated, this, &MeetingWebPage::onRenderProcessTerminated);
  connect(this, &QWebEnginePage::certificateError, this, &MeetingWebPage::onCertificateError);
  // A proxy that asks for a login: one dialog for the run, shared with the program's own requests.
  connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
          [](const QUrl& requestUrl, QAuthenticator* authenticator, const QString& proxyHost) {
            ProxyLogin::instance().answer(proxyHost, authenticator->realm(), authenticator,
                                          requestUrl.toString(QUrl::FullyEncoded));
          });
  connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
    // Left unanswered, the request is declined and window.open returns null.
    if (events_.onCreateWindow)
      events_.onCreateWindow(CreateWindowRequest{optionalUrl(request.requestedUrl()), request.isUserInitiated()});
  });
  connect(this, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
    request.accept();
    auto* view = qobject_cast<QWidget*>(this->parent());
    if (QWidget* window = view ? view->window() : nullptr)
      request.toggleOn() ? window->showFullScreen() : window->showNormal();
  });
}

bool MeetingWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (!events_.shouldOverrideUrlLoading) return true;
  NavigationAction action{optionalUrl(url), isMainFrame, false};
  const bool allow = events_.shouldOverrideUrlLoading(action) == NavigationPolicy::Allow;
  if (!allow && isMainFrame) {
    // A refused redirect ends the navigation that is already in flight.
    if (type == NavigationTypeRedirect)
      redirectRefused_ = true;
    else
      refused_.insert(url);
  }
  if (allow && isMainFrame && type != NavigationTypeRedirect) {
    navigationAllowedAt_ = QDateTime::currentMSecsSinceEpoch();
    // A new navigation while one is in flight replaces it. Qt 6.8's engine
    // reports no start for it (the page is still loading), only its end.
    if (loadInFlight_ || engineEndPending_) replacing_ = url;
  }
  return allow;
}

void MeetingWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                              const QString&) {
  if (events_.onConsoleMessage) events_.onConsoleMessage(message);
}

void MeetingWebPage::onLoadingChanged(const QWebEngineLoadingInfo& info) {
  const QUrl url = info.url();
  // A scheme the engine cannot show is refused at its start, like our own refusals.
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus && !url.isEmpty() && !isSchemeShownInPage(url.scheme()))
    refused_.insert(url);
  const bool refused = refused_.contains(url);
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    if (refused) return;
    redirectRefused_ = false;
    replacing_.reset();
    loadInFlight_ = true;
    // The engine starts a load only once it has ended the one before.
    engineEndPending_ = false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    loadStartedAt_ = navigationAllowedAt_ > 0 ? std::min(navigationAllowedAt_, now) : now;
    navigationAllowedAt_ = 0;
    if (events_.onLoadStart) events_.onLoadStart(optionalUrl(url));
    return;
  }
  const bool succeeded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
  // Whatever this end says, the engine has stopped loading.
  const bool endedByItsDocument = std::exchange(engineEndPending_, false);
  navigationAllowedAt_ = 0;
  if (refused && !succeeded) {
    refused_.remove(url);
    return;
  }
  // The end of a load its document's load event already ended, with no
  // navigation after it: said once, already.
  if (endedByItsDocument && !replacing_) {
    redirectRefused_ = false;
    return;
  }
  loadInFlight_ = false;
  emit loadEnding();
  // The end of a navigation that replaced the one in flight: its start is said first.
  if (const std::optional<QUrl> replacement = std::exchange(replacing_, std::nullopt))
    if (events_.onLoadStart) events_.onLoadStart(replacement);
  // A page the server answered with an error status but with content is a page that loaded.
  if (!succeeded && info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain) {
    const bool pageInPlace = std::exchange(redirectRefused_, false) || info.errorCode() == kAborted ||
                             info.status() == QWebEngineLoadingInfo::LoadStoppedStatus;
    if (events_.onReceivedError) events_.onReceivedError(optionalUrl(url), info.errorCode(), info.errorString());
    if (pageInPlace && events_.onLoadLeftPageInPlace) events_.onLoadLeftPageInPlace(optionalUrl(url));
    return;
  }
  redirectRefused_ = false;
  if (events_.onLoadStop) events_.onLoadStop(controller_, optionalUrl(url));
}

void MeetingWebPage::documentLoaded(const QUrl& documentUrl) {
  // Only the load in flight, and only while no later navigation or refused
  // redirect has a say in how it ends: the engine's end settles those.
  if (!loadInFlight_ || replacing_ || redirectRefused_) return;
  // The document the main frame shows now, committed by this load: not the
  // page before it (its report may still be on its way when a load begins),
  // not an error page (its own address is not the page's).
  if (documentUrl != url()) return;
  const QWebEngineHistoryItem shown = history()->currentItem();
  if (!shown.isValid() || shown.lastVisited().toMSecsSinceEpoch() < loadStartedAt_) return;
  loadInFlight_ = false;
  engineEndPending_ = true;
  emit loadEnding();
  if (events_.onLoadStop) events_.onLoadStop(controller_, optionalUrl(documentUrl));
}

void MeetingWebPage::onCertificateError(const QWebEngineCertificateError& error) {
  // Never accepted: there is no way past a certificate the engine does not trust.
  auto refused = error;
  refused.rejectCertificate();
  const QList<QSslCertificate> chain = error.certificateChain();
  const QString issuer = chain.isEmpty() ? QString() : chain.first().issuerDisplayName();
  if (events_.onUntrustedCertificate) events_.onUntrustedCertificate(error.url(), issuer, error.description());
}

void MeetingWebPage::onRenderProcessTerminated(RenderProcessTerminationStatus status, int exitCode) {
  if (status == NormalTerminationStatus) return;
  emit rendererGone();
  if (events_.onRenderProcessGone) events_.onRenderProcessGone(terminationReason(status, exitCode));
}

}  // namespace plugins::qt
