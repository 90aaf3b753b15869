#pragma once
// Deep links: which links are the program's and which page of the service
// each one opens.

#include <QString>
#include <QUrl>

#include <optional>

namespace app {

// The page URL for a deep link, or none when the link is not one of ours.
std::optional<QString> convertDeepLinkToWebUrl(const QUrl& uri);

}  // namespace app
