#include "app/navigation_rules.h"

#include "korvel/config.h"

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

bool isShownInView(const QString& scheme) {
  static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                   QStringLiteral("data"), QStringLiteral("blob"), QStringLiteral("file")};
  return schemes.contains(scheme);
}

bool mayOpenExternally(const QString& scheme) {
  static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                   QStringLiteral("tel"), QStringLiteral("korvelmeet")};
  return schemes.contains(scheme);
}

bool bridgeAllowed(const QUrl& pageUrl) {
  return pageUrl.scheme() == QLatin1String("https") && !pageUrl.host().isEmpty() && hostPasses(pageUrl);
}

Decision decide(const QUrl& url) {
  if (isShownInView(url.scheme().toLower()) && isAllowedDomain(url)) return Decision::Show;
  return Decision::OpenOutside;
}

}  // namespace app::navigation
