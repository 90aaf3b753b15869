#include "plugins/webview/qt/web_engine_factory.h"

#include "plugins/webview/qt/screen_frame_scheme.h"
#include "plugins/webview/qt/web_engine_view.h"

#include <QDir>
#include <QQuickWindow>
#include <QWebEngineNotification>
#include <QStandardPaths>

namespace plugins::qt {

WebEngineFactory::WebEngineFactory(std::function<void(const QString&)> log, WebViewDesktop desktop)
    : log_(std::move(log)), desktop_(std::move(desktop)) {}

WebEngineFactory::~WebEngineFactory() = default;

QWidget* WebEngineFactory::create(const QUrl& initialUrl, const WebViewSettings& settings, WebViewEvents events,
                                  QWidget* parent) {
  if (!profile_) {
    // The scheme a shared screen's frames reach the page by, known to the
    // engine before it makes its first profile.
    ScreenFrameScheme::registerScheme();
    // A named profile keeps cookies, storage and cache on disk; the default
    // profile is off the record and would log the user out at every start.
    profile_ = std::make_unique<QWebEngineProfile>(QStringLiteral("korvel-meet"));
    profile_->installUrlSchemeHandler(screen_frames::kScheme, new ScreenFrameScheme(profile_.get()));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    profile_->setPersistentStoragePath(QDir(data).filePath(QStringLiteral("korvel-meet/webengine")));
    profile_->setCachePath(QDir(cache).filePath(QStringLiteral("korvel-meet/webengine")));
    profile_->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // Spelling in the page's text fields; the dictionaries' file names are
    // these languages (the program tells the engine where they are).
    profile_->setSpellCheckLanguages({QStringLiteral("ru-RU"), QStringLiteral("en-US")});
    profile_->setSpellCheckEnabled(true);
    // Set before any view exists, so the engine's fallback presenter (a tray
    // icon of its own with a balloon) never appears.
    if (desktop_.notify) {
      notifications_ = std::make_unique<PageNotificationPresenter>(desktop_);
      profile_->setNotificationPresenter([presenter = notifications_.get()](std::unique_ptr<QWebEngineNotification> n) {
        presenter->present(std::move(n));
      });
    }
  }
  // Drawn in software, the view's image is made at its first showing, the
  // size of the window; its memory is made ready while the page loads. Not
  // while the profile is made: the engine's start keeps both cores of a small
  // machine busy, while during the load the program mostly waits for the page.
  std::unique_ptr<FirstShowMemory> firstShowMemory;
  if (QQuickWindow::sceneGraphBackend() == QLatin1String("software") && parent && parent->window()->isVisible())
    firstShowMemory = std::make_unique<FirstShowMemory>(parent->window()->size() * parent->window()->devicePixelRatio());
  if (!settings.userAgent.isEmpty()) profile_->setHttpUserAgent(settings.userAgent);
  auto* view = new WebEngineView(profile_.get(), settings, std::move(events), log_, parent);
  if (firstShowMemory) view->holdFirstShowMemory(std::move(firstShowMemory));
  if (desktop_.audibleChanged)
    QObject::connect(view->page(), &QWebEnginePage::recentlyAudibleChanged, view, desktop_.audibleChanged);
  if (desktop_.loadEnded)
    QObject::connect(view->page(), &QWebEnginePage::loadingChanged, view,
                     [ended = desktop_.loadEnded](const QWebEngineLoadingInfo& info) {
                       if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
                         ended(info.status() == QWebEngineLoadingInfo::LoadFailedStatus);
                     });
  view->start(initialUrl);
  return view;
}

}  // namespace plugins::qt
