#pragma once
// The embedded web view as the UI layer uses it: a factory that creates the
// view with its settings and event handlers, and the controller it hands to
// the "created" handler. Main thread only.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace plugins {

// Schemes the page may show in its main frame; anything else never replaces
// the document (a script's location.href = 'smb://…'). Nothing of the service
// lives in local files: file: is never shown.
inline bool isSchemeShownInPage(const QString& scheme) {
  static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                   QStringLiteral("data"), QStringLiteral("blob")};
  return schemes.contains(scheme.toLower());
}

class WebViewController {
 public:
  virtual ~WebViewController() = default;
  // Starts loading a plain GET request; does not wait for the load.
  virtual void loadUrl(const QUrl& url) = 0;
  // Loads the page's current URL again (it follows the web application's own
  // history changes).
  virtual void reload() = 0;
  // Evaluates a script in the page's main frame; completes when it has run,
  // or when the page's renderer ended before answering.
  virtual QCoro::Task<void> evaluateJavascript(const QString& source) = 0;
  // A handler the page calls as window.flutter_inappwebview.callHandler(name, ...args).
  // Its result goes back to the page; a thrown std::exception rejects the page's call.
  using JavaScriptHandler = std::function<QJsonValue(const QJsonArray& arguments)>;
  virtual void addJavaScriptHandler(const QString& name, JavaScriptHandler handler) = 0;
  // Ends the page's capture of the screen or a window as the person's own
  // stop does in a browser: its tracks end and the page sees "ended" on them.
  virtual void stopDisplayCapture() = 0;
};

// What the page may be shown: a screen or a window.
struct DisplaySource {
  bool isWindow = false;
  // The window's title or the screen's name; empty: the whole desktop (the
  // engine offers no choice).
  QString name;
  QImage thumbnail;  // null: the platform gives none
};

// The page asks to capture a screen or a window; nothing is captured until
// the person answers. choose() or refuse() answers once; a request dropped
// unanswered is refused.
class DisplayCaptureRequest {
 public:
  virtual ~DisplayCaptureRequest() = default;
  // What may be chosen; the list follows the desktop (windows open and close).
  virtual QList<DisplaySource> sources() const = 0;
  virtual void choose(int index) = 0;
  virtual void refuse() = 0;
  // Set by whoever asks the person: the list changed; the request can no
  // longer be answered (the page went or its renderer ended).
  std::function<void()> onSourcesChanged;
  std::function<void()> onWithdrawn;
};

// Why a capture cannot be given in this session.
enum class CaptureUnavailable {
  // A Wayland session whose desktop offers no ScreenCast portal.
  NoScreenCastPortal,
  // The engine's own capture was asked for (a frame inside the page) in a
  // Wayland session: it captures through X11 only.
  EngineX11Only,
};

// A share of the screen through the desktop's ScreenCast portal, as it goes.
struct DesktopCaptureReport {
  enum Kind {
    Asked,      // the desktop's chooser asks the person
    Started,    // detail: what is shown
    Cancelled,  // the person closed the chooser
    Failed,     // detail: the step and why
    Busy,       // refused: another request waits for the person's answer
    Ended,      // detail: why
  };
  Kind kind = Asked;
  QString detail;
};

struct WebViewSettings {
  QString userAgent;
  bool javaScriptCanOpenWindowsAutomatically = false;
  bool mediaPlaybackRequiresUserGesture = true;
  // What shows where the page paints nothing; unset: the engine's white.
  // Always painted opaque: Qt 6.4 composes a transparent view above the
  // window's other widgets, and one that was hidden during its first load
  // stays unpainted when it is shown.
  QColor backgroundColor;
  bool allowFileAccessFromFileURLs = false;
  bool allowUniversalAccessFromFileURLs = false;
  bool isInspectable = false;
  // Whether the page bridge may answer while the main frame shows this URL.
  // Unset: it always answers.
  std::function<bool(const QUrl& pageUrl)> bridgeAllowed;
  // Origins whose pages may show notifications from their first load on
  // (the engine keeps no permission across starts).
  std::function<bool(const QUrl& origin)> notificationsAllowed;
};

enum class NavigationPolicy { Allow, Cancel };

struct NavigationAction {
  std::optional<QUrl> url;
  bool isMainFrame = true;
  bool userGesture = false;
};

struct CreateWindowRequest {
  std::optional<QUrl> url;
  // The request came from the user's click (a target=_blank link).
  bool userGesture = false;
};

enum class PermissionResource { Camera, Microphone, DisplayCapture, Notifications, Geolocation, PointerLock, Other };

struct PermissionRequest {
  QUrl origin;
  QList<PermissionResource> resources;
};

struct PermissionResponse {
  bool grant = false;
  QList<PermissionResource> resources;
};

struct DownloadResult {
  bool saved = false;
  QString fileName;  // as saved, or as it would have been
  QString path;      // the saved file
  QString error;     // why it failed
};

struct WebViewEvents {
  std::function<void(WebViewController*)> onWebViewCreated;
  std::function<void(std::optional<QUrl>)> onLoadStart;
  std::function<QCoro::Task<void>(WebViewController*, std::optional<QUrl>)> onLoadStop;
  std::function<void(std::optional<QUrl>, int code, const QString& description)> onReceivedError;
  // After onReceivedError, when the failed load never replaced the document
  // that is shown (aborted, a redirect our decision refused, 204, a download):
  // the previous page is still there and usable.
  std::function<void(std::optional<QUrl>)> onLoadLeftPageInPlace;
  // The page's renderer process ended abnormally (crash, killed, out of
  // memory); `reason` says which. The view shows nothing until a reload.
  std::function<void(const QString& reason)> onRenderProcessGone;
  std::function<void(int percent)> onProgressChanged;
  std::function<void(const QString& message)> onConsoleMessage;
  // Answered at once: the web engine's decision is synchronous.
  std::function<NavigationPolicy(const NavigationAction&)> shouldOverrideUrlLoading;
  // True when the program handled the request itself.
  std::function<bool(const CreateWindowRequest&)> onCreateWindow;
  std::function<PermissionResponse(const PermissionRequest&)> onPermissionRequest;
  // The page started a download (an attachment, a download link, a blob: or
  // data: save). True: it is saved into the download folder; false: cancelled.
  std::function<bool(const QUrl& url)> onDownloadRequested;
  std::function<void(const DownloadResult&)> onDownloadFinished;
  // A certificate the engine does not trust was refused; `issuer` names who
  // issued it (the first certificate of the chain), empty when unknown.
  std::function<void(const QUrl& url, const QString& issuer, const QString& description)> onUntrustedCertificate;
  // A page that may capture the screen asks to: the person chooses. Unset:
  // every such request is refused.
  std::function<void(std::shared_ptr<DisplayCaptureRequest>)> onDisplayCaptureRequested;
  // The page's capture of the screen or a window started or ended.
  std::function<void(bool capturing)> onDisplayCaptureChanged;
  // A capture was asked for where this session cannot give one; it was
  // refused at once. `detail` says more of what is missing.
  std::function<void(CaptureUnavailable, const QString& detail)> onDisplayCaptureUnavailable;
  // Under Wayland the desktop's own chooser asks the person; how that share goes.
  std::function<void(const DesktopCaptureReport&)> onDesktopCaptureReport;
};

class WebViewFactory {
 public:
  static constexpr char kKey[] = "webview";
  static constexpr char kName[] = "web view plug-in";
  virtual ~WebViewFactory() = default;
  // Creates the view, loads the initial request, and reports its creation
  // through onWebViewCreated before the first load starts.
  virtual QWidget* create(const QUrl& initialUrl, const WebViewSettings& settings, WebViewEvents events,
                          QWidget* parent) = 0;
};

}  // namespace plugins
