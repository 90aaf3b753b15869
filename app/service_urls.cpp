/*
 * Host and path are joined as they stand, so a non-empty path needs its leading slash.
 */
#include "app/service_urls.h"

#include "korvel/config.h"

namespace app {

QString baseUrl(const QString& host) { return QStringLiteral("https://") + host; }

QUrl productionUrl(const QString& path) {
  return QUrl(baseUrl(QString::fromLatin1(korvel::config::kProductionHost)) + path);
}

}  // namespace app
