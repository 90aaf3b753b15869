#include "plugins/webview/qt/meeting_web_page.h"

#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWidget>

namespace plugins::qt {
namespace {

QList<PermissionResource> resourcesOf(QWebEnginePage::Feature feature) {
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture: return {PermissionResource::Microphone};
    case QWebEnginePage::MediaVideoCapture: return {PermissionResource::Camera};
    case QWebEnginePage::MediaAudioVideoCapture: return {PermissionResource::Camera, PermissionResource::Microphone};
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return {PermissionResource::DisplayCapture};
    default: return {PermissionResource::Other};
  }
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
  connect(this, &QWebEnginePage::featurePermissionRequested, this, &MeetingWebPage::onPermissionRequested);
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

bool MeetingWebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  if (!events_.shouldOverrideUrlLoading) return true;
  NavigationAction action{optionalUrl(url), isMainFrame, false};
  const bool allow = events_.shouldOverrideUrlLoading(action) == NavigationPolicy::Allow;
  if (!allow && isMainFrame) refused_.insert(url);
  return allow;
}

void MeetingWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                              const QString&) {
  if (events_.onConsoleMessage) events_.onConsoleMessage(message);
}

void MeetingWebPage::onLoadingChanged(const QWebEngineLoadingInfo& info) {
  const QUrl url = info.url();
  const bool refused = refused_.contains(url);
  switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
      if (!refused && events_.onLoadStart) events_.onLoadStart(optionalUrl(url));
      return;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
      break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
    case QWebEngineLoadingInfo::LoadFailedStatus:
      if (refused) {
        refused_.remove(url);
        return;
      }
      // A page the server answered with an error status but with content is a page that loaded.
      if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) break;
      if (events_.onReceivedError) events_.onReceivedError(optionalUrl(url), info.errorCode(), info.errorString());
      return;
  }
  if (events_.onLoadStop) events_.onLoadStop(controller_, optionalUrl(url));
}

void MeetingWebPage::onPermissionRequested(const QUrl& origin, Feature feature) {
  const QList<PermissionResource> asked = resourcesOf(feature);
  bool granted = false;
  if (events_.onPermissionRequest) {
    const PermissionResponse response = events_.onPermissionRequest(PermissionRequest{origin, asked});
    granted = response.grant && std::all_of(asked.begin(), asked.end(),
                                            [&](PermissionResource r) { return response.resources.contains(r); });
  }
  setFeaturePermission(origin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
}

}  // namespace plugins::qt
