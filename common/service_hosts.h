#pragma once
// The service's hosts, compiled in: the pages a deep link may open.

#include "korvel/config.h"

#include <QLatin1String>
#include <QString>

namespace common {

// `host` as the URL gives it (lower case).
inline bool isServiceHost(const QString& host) {
  return host == QLatin1String(korvel::config::kProductionHost) || host == QLatin1String(korvel::config::kDevChatHost) ||
         host == QLatin1String(korvel::config::kDevMeetHost);
}

}  // namespace common
