#include "app/deep_links.h"

#include "app/service_urls.h"
#include "common/service_hosts.h"
#include "korvel/config.h"

namespace app {
namespace {

const QString kHttps = QStringLiteral("https");
const QString kCustomScheme = QStringLiteral("korvelmeet");

using common::isServiceHost;

// Path, query and fragment in their encoded form; an empty query or fragment
// is kept, an absent one is not.
QString rest(const QUrl& uri) {
  QString path = uri.path(QUrl::FullyEncoded);
  // A path that does not start with "/" (korvelmeet:room/42) would otherwise
  // be glued onto the host name of the base URL.
  if (!path.isEmpty() && !path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
  QString r = path;
  if (uri.hasQuery()) r += QLatin1Char('?') + uri.query(QUrl::FullyEncoded);
  if (uri.hasFragment()) r += QLatin1Char('#') + uri.fragment(QUrl::FullyEncoded);
  return r;
}

}  // namespace

std::optional<QString> convertDeepLinkToWebUrl(const QUrl& uri) {
  const QString scheme = uri.scheme().toLower();
  const QString host = uri.host().toLower();
  if (scheme == kHttps) {
    if (isServiceHost(host)) return uri.toString(QUrl::FullyEncoded);
    return std::nullopt;
  }
  if (scheme != kCustomScheme) return std::nullopt;
  const QString production = QString::fromLatin1(korvel::config::kProductionHost);
  if (isServiceHost(host)) return baseUrl(host) + rest(uri);
  if (!host.isEmpty()) return baseUrl(production) + QLatin1Char('/') + host + rest(uri);
  return baseUrl(production) + rest(uri);
}

}  // namespace app
