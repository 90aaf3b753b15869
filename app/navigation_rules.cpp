#include "app/navigation_rules.h"

#include "korvel/config.h"
#include "plugins/webview/web_view.h"

#include <QStringList>

namespace app::navigation {
namespace {

bool isUnderDomain(const QString& host, const QString& domain) {
  return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

}  // namespace

bool hostPasses(const QUrl& url) {
  const QString host = url.host().toLower();
  return host.isEmpty() || isUnderDomain(host, QLatin1String(korvel::config::kServiceDomain)) ||
         isUnderDomain(host, QLatin1String(korvel::config::kConferenceDomain));
}

bool isAllowedDomain(const QUrl& url) {
  if (!hostPasses(url)) return false;
  const QString path = url.path(QUrl::FullyEncoded);
  return !path.contains(QLatin1String("/files/")) && !path.contains(QLatin1String("/downloads/"));
}

bool mayOpenExternally(const QString& scheme) {
  static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                   QStringLiteral("tel"), QStringLiteral("korvelmeet")};
  return schemes.contains(scheme);
}

bool bridgeAllowed(const QUrl& pageUrl) {
  return pageUrl.scheme() == QLatin1String("https") && !pageUrl.host().isEmpty() && hostPasses(pageUrl);
}

bool mayGrantPermissions(const QUrl& origin) { return bridgeAllowed(origin); }

Decision decide(const QUrl& url, bool isMainFrame) {
  const QString scheme = url.scheme().toLower();
  // The view has no address bar: a user could not tell a plain-http page of
  // the service from the real one.
  if (scheme == QLatin1String("http") && !url.host().isEmpty() && isAllowedDomain(url))
    return isMainFrame ? Decision::LoadAsHttps : Decision::Cancel;
  if (plugins::isSchemeShownInPage(scheme) && isAllowedDomain(url)) return Decision::Show;
  // Frames load by themselves as a page shows (embedded content in a chat
  // message): only the main frame hands links to the desktop.
  return isMainFrame ? Decision::OpenOutside : Decision::Cancel;
}

QUrl httpsForm(const QUrl& url) {
  QUrl secure(url);
  secure.setScheme(QStringLiteral("https"));
  if (secure.port() == 80) secure.setPort(-1);
  return secure;
}

}  // namespace app::navigation
