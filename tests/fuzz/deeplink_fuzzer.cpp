// libFuzzer target: any text given as a deep link either is ignored or
// becomes an https page URL of one of the service's hosts.
#include "app/deep_links.h"
#include "common/service_hosts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const QUrl link(text, QUrl::StrictMode);
  if (!link.isValid()) return 0;
  const auto page = app::convertDeepLinkToWebUrl(link);
  if (!page) return 0;
  const QUrl url(*page, QUrl::TolerantMode);
  // A deep link never leads to another host or scheme.
  if (url.scheme() != QLatin1String("https") || !common::isServiceHost(url.host())) __builtin_trap();
  return 0;
}
