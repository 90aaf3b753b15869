#pragma once
// Addresses of the service, built in one place from the compiled-in hosts.

#include <QString>
#include <QUrl>

namespace app {

// The https base URL of a host, without a trailing slash: "https://meet.korvel.ru".
QString baseUrl(const QString& host);
// A page or file of the production host; `path` starts with "/".
QUrl productionUrl(const QString& path);

}  // namespace app
