/*
 * Checks each command-line argument as a strict absolute URL and passes it to one of two delegate
 * entry points, chosen by scheme and host.
 */
#include "host/deep_link_intake.h"

#include "host/app_delegate.h"
#include "common/service_hosts.h"

namespace host {

bool isUniversalLink(const QUrl& url) {
  const QString host = url.host().toLower();
  return url.scheme().toLower() == QLatin1String("https") && common::isServiceHost(host);
}

void deliverCommandLineUrls(AppDelegate& delegate, const QStringList& urls, platform::SystemLog& log) {
  for (const QString& text : urls) {
    const QUrl url(text, QUrl::StrictMode);
    // A URL without a scheme counts as relative, so a bare name such as room.html is skipped.
    if (!url.isValid() || url.isRelative()) {
      log.write(QStringLiteral("Ignoring an argument that is not a URL: ") + text, common::LogLevel::Warning);
      continue;
    }
    if (isUniversalLink(url))
      delegate.applicationContinueWebBrowsingActivity(url);
    else
      delegate.applicationOpenUrls({url});
  }
}

}  // namespace host
