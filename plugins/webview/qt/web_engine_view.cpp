#include "plugins/webview/qt/web_engine_view.h"

#include "plugins/webview/qt/page_load_report.h"
#include "plugins/webview/qt/page_permissions.h"

#include <QAction>
#include <QEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <chrono>
#include <coroutine>

namespace plugins::qt {

void PendingScript::finish() {
  if (answered) return;
  answered = true;
  if (suspended) waiting.resume();
}

namespace {

constexpr std::chrono::seconds kFirstShowMemoryHeld{30};

// Awaits one script evaluation. QtWebEngine may answer at once (no document
// yet) or on a later turn, and never when the renderer dies first: the view
// then ends every evaluation still waiting. The awaiter suspends only when the
// answer is still to come. Kept at namespace scope (README: "GCC 12 and coroutines").
class ScriptEvaluation {
 public:
  ScriptEvaluation(QWebEnginePage* page, QString source, std::vector<std::weak_ptr<PendingScript>>& pending)
      : page_(page), source_(std::move(source)), pending_(pending) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> waiting) {
    auto progress = std::make_shared<PendingScript>();
    progress->waiting = waiting;
    page_->runJavaScript(source_, QWebEngineScript::MainWorld, [progress](const QVariant&) { progress->finish(); });
    progress->suspended = !progress->answered;
    if (progress->suspended) {
      // The answered ones are dropped as new ones wait: a day of scripts
      // would otherwise keep a record of each.
      std::erase_if(pending_, [](const std::weak_ptr<PendingScript>& p) { return p.expired(); });
      pending_.push_back(progress);
    }
    return progress->suspended;
  }
  void await_resume() const noexcept {}

 private:
  QWebEnginePage* page_;
  QString source_;
  std::vector<std::weak_ptr<PendingScript>>& pending_;
};

}  // namespace

WebEngineView::WebEngineView(QWebEngineProfile* profile, const WebViewSettings& settings, WebViewEvents events,
                             std::function<void(const QString&)> log, QWidget* parent)
    : QWebEngineView(parent), events_(std::move(events)) {
  setObjectName(QStringLiteral("meetingWebView"));
  page_ = new MeetingWebPage(profile, events_, this);
  page_->setController(this);
  connect(page_, &MeetingWebPage::rendererGone, this, &WebEngineView::endWaitingScripts);

  QWebEngineSettings* s = page_->settings();
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, settings.javaScriptCanOpenWindowsAutomatically);
  s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, settings.mediaPlaybackRequiresUserGesture);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, settings.allowFileAccessFromFileURLs);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, settings.allowUniversalAccessFromFileURLs);
  // Insecure scripts, frames, styles, XHR/fetch and WebSockets never run inside
  // the service's https pages; passive content is left to the engine's default.
  s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
  // Without it getDisplayMedia fails at once and never asks for permission.
  s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
  if (settings.backgroundColor.isValid()) page_->setBackgroundColor(settings.backgroundColor.rgb());

  // The engine keeps no permission across starts: the service's pages may
  // show notifications from their first load on, without a prompt.
  if (settings.notificationsAllowed)
    connect(page_, &QWebEnginePage::loadingChanged, this, [this, allowed = settings.notificationsAllowed](
                                                               const QWebEngineLoadingInfo& info) {
      if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) return;
      const QUrl origin = info.url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                              QUrl::RemoveUserInfo);
      if (allowed(origin))
        grantNotifications(page_, origin);
    });

  // Downloads of this page go to the download folder (the profile serves every view).
  downloads_ = new DownloadSaver(events_, this);
  connect(profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* request) {
    if (request->page() == page_) downloads_->handle(request);
  });

  // The page bridge: defined before any page script runs, answered over QWebChannel.
  bridge_ = new PageBridgeObject(page_, settings.bridgeAllowed, log);
  channel_ = new QWebChannel(page_);
  channel_->registerObject(QStringLiteral("korvelBridge"), bridge_);
  // The document's load event, which the bridge script reports (under this
  // name) as soon as it has been dispatched.
  channel_->registerObject(QString::fromLatin1(PageLoadReport::kChannelName),
                           new PageLoadReport([page = page_](const QUrl& url) { page->documentLoaded(url); }, page_));
  page_->setWebChannel(channel_, QWebEngineScript::MainWorld);
  addDocumentScript(QStringLiteral("korvel-page-bridge"), pageBridgeScript(), false);
  // The page's captures of the screen, followed so that the desktop can show
  // them and end them.
  // Under Wayland the program answers the page's getDisplayMedia itself,
  // through the desktop's portal.
  const bool throughPortal = !DisplayCapture::engineCanCapture();
  addDocumentScript(QStringLiteral("korvel-display-capture"), DisplayCapture::trackingScript(throughPortal), false);
  bridge_->addHandler(QString::fromLatin1(DisplayCapture::kReportHandler), [this](const QJsonArray& arguments) {
    page_->displayCapture().pageReported(arguments.isEmpty() ? 0 : arguments.first().toInt());
    return QJsonValue();
  });
  if (throughPortal)
    bridge_->addHandler(QString::fromLatin1(DisplayCapture::kPortalHandler), [this](const QJsonArray& arguments) {
      page_->displayCapture().portalAsked(arguments.at(0).toInt(), arguments.at(1).toObject());
      return QJsonValue();
    });
  // No second window ever opens: a script's window.open gets null, as the
  // declined request means, instead of a window that never shows.
  addDocumentScript(QStringLiteral("korvel-no-popups"), QStringLiteral("window.open = function() { return null; };"),
                    true);
  // A notification the page closes before the engine has shown it is shown
  // anyway and its close is lost (new Notification(…).close()): the close is
  // made again when it shows.
  addDocumentScript(QStringLiteral("korvel-notification-close"),
                    QStringLiteral("if (window.Notification) (function() {"
                                   "  var close = Notification.prototype.close;"
                                   "  Notification.prototype.close = function() {"
                                   "    var n = this; close.call(n);"
                                   "    n.addEventListener('show', function() { close.call(n); }, { once: true });"
                                   "  };"
                                   "})();"),
                    true);

  if (settings.isInspectable)
    connect(page_->action(QWebEnginePage::InspectElement), &QAction::triggered, this, &WebEngineView::openDevTools);
  else
    page_->action(QWebEnginePage::InspectElement)->setVisible(false);

  setPage(page_);
  watchWindow();
}

WebEngineView::~WebEngineView() {
  delete devTools_.data();
  // The page goes before the profile that the plug-in owns.
  setPage(nullptr);
  delete page_;
}

void WebEngineView::start(const QUrl& initialUrl) {
  if (events_.onWebViewCreated) events_.onWebViewCreated(this);
  if (!loadRequested_) loadUrl(initialUrl);
}

void WebEngineView::loadUrl(const QUrl& url) {
  loadRequested_ = true;
  page_->load(url);
}

QCoro::Task<void> WebEngineView::evaluateJavascript(const QString& source) {
  std::erase_if(pendingScripts_, [](const std::weak_ptr<PendingScript>& p) { return p.expired(); });
  ScriptEvaluation evaluation(page_, source, pendingScripts_);
  co_await evaluation;
}

void WebEngineView::reload() {
  loadRequested_ = true;
  page_->load(page_->url());
}

void WebEngineView::endWaitingScripts() {
  // Resuming may start new evaluations: work on a copy.
  const auto waiting = std::exchange(pendingScripts_, {});
  for (const auto& weak : waiting)
    if (auto script = weak.lock()) script->finish();
}

void WebEngineView::stopDisplayCapture() { page_->displayCapture().stop(); }

void WebEngineView::addJavaScriptHandler(const QString& name, JavaScriptHandler handler) {
  bridge_->addHandler(name, std::move(handler));
}

void WebEngineView::addDocumentScript(const QString& name, const QString& source, bool subFrames) {
  // Before any script of the page's own, in the page's world.
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(subFrames);
  page_->scripts().insert(script);
}

// A view hidden on its own (under an opaque cover, while a load runs) keeps
// its page visible as long as its window is on the screen: the engine goes on
// drawing the page, and it is there the moment the cover goes. A page hidden
// through its load would be drawn only once it is shown (bench/README.md).
// When the window itself goes (to the tray, minimised), the page is hidden as
// always.
bool WebEngineView::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) watchWindow();
  return QWebEngineView::event(event);
}

void WebEngineView::holdFirstShowMemory(std::unique_ptr<FirstShowMemory> memory) {
  firstShowMemory_ = std::move(memory);
  // Given back as the first load ends, before the screen hears of it and
  // shows the view: the view's image is then the next large allocation and
  // finds it. A load that never ends does not keep the block all day.
  connect(page_, &MeetingWebPage::loadEnding, this, [this] { firstShowMemory_.reset(); });
  QTimer::singleShot(kFirstShowMemoryHeld, this, [this] { firstShowMemory_.reset(); });
}

void WebEngineView::setVisible(bool visible) {
  QWebEngineView::setVisible(visible);
  followWindow();
}

void WebEngineView::fitHiddenPage() {
  // A hidden widget is laid out only when shown: the page hidden under the
  // cover is drawn at the size it will be shown at all the same.
  QWidget* delegate = focusProxy();
  if (isHidden() && delegate && delegate->parentWidget() == this && delegate->size() != size())
    delegate->setGeometry(rect());
}

bool WebEngineView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ParentChange:
      watchWindow();
      break;
    case QEvent::Resize:
      // The layout gives this view its new size after its parent's resize.
      if (watched == parentWidget()) QMetaObject::invokeMethod(this, &WebEngineView::fitHiddenPage, Qt::QueuedConnection);
      break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
      if (watched == window()) followWindow();
      break;
    default:
      break;
  }
  return QWebEngineView::eventFilter(watched, event);
}

void WebEngineView::watchWindow() {
  for (const QPointer<QWidget>& ancestor : watchedAncestors_)
    if (ancestor) ancestor->removeEventFilter(this);
  watchedAncestors_.clear();
  for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
    ancestor->installEventFilter(this);
    watchedAncestors_.emplace_back(ancestor);
  }
  followWindow();
}

void WebEngineView::followWindow() {
  // Only a view hidden on its own: a shown view follows its own show and
  // hide events, as the engine's view does.
  if (!isHidden()) return;
  QWidget* top = window();
  const bool onScreen = top != this && top->isVisible() && !top->isMinimized();
  if (onScreen) fitHiddenPage();
  if (page_->isVisible() != onScreen) page_->setVisible(onScreen);
}

void WebEngineView::openDevTools() {
  // An in-process inspector window; never a remote-debugging port.
  if (!devTools_) {
    devTools_ = new QWebEngineView;
    devTools_->setAttribute(Qt::WA_DeleteOnClose);
    devTools_->setWindowTitle(QStringLiteral("Korvel Meet — Inspector"));
    devTools_->resize(1000, 700);
    page_->setDevToolsPage(devTools_->page());
  }
  devTools_->show();
  devTools_->raise();
}

}  // namespace plugins::qt
