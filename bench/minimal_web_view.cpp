// The floor for the benchmarks: the least a desktop client that keeps its
// login can do. One window, one view, one persistent named profile, one page,
// and the camera and microphone granted (a meeting needs them).
// Usage: minimal-web-view <url> [--webEngineArgs ...]
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>
#include <QtGlobal>
#include <QWebEnginePage>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  if (argc < 2) return 2;
  QWebEngineProfile profile(QStringLiteral("minimal-web-view"));
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  profile.setPersistentStoragePath(QDir(data).filePath(QStringLiteral("minimal-web-view/webengine")));
  profile.setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
  QWebEngineView view;
  auto* page = new QWebEnginePage(&profile, &view);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  QObject::connect(page, &QWebEnginePage::permissionRequested, page,
                   [](QWebEnginePermission permission) { permission.grant(); });
#else
  QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                   [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                     page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionGrantedByUser);
                   });
#endif
  view.setPage(page);
  view.resize(1360, 850);
  view.load(QUrl(QString::fromLocal8Bit(argv[1])));
  view.show();
  const int status = QApplication::exec();
  // The page goes before the profile it was made with.
  delete view.page();
  return status;
}
