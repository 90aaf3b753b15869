#pragma once
// Which URLs the embedded page shows and which leave it: plain functions of
// a URL, so every rule is tested as a row of a table.

#include <QUrl>

namespace app::navigation {

// The host test: the service's domain, the conference domain, or no host at all.
bool hostPasses(const QUrl& url);
// The host test, and no "/files/" or "/downloads/" in the path (those open outside).
bool isAllowedDomain(const QUrl& url);
// Schemes the web view shows itself; anything else leaves the page.
bool isShownInView(const QString& scheme);
// Schemes handed to the desktop's opener. Anything else (smb, ssh, another
// program's scheme) would let a link in a chat message start any handler
// program on the machine, so it is refused.
bool mayOpenExternally(const QString& scheme);
// The page bridge answers only the service's own https pages, so no foreign
// document can read the push token or drive the tray icon.
bool bridgeAllowed(const QUrl& pageUrl);

enum class Decision { Show, OpenOutside };
// What becomes of a navigation of the page to `url`.
Decision decide(const QUrl& url);

}  // namespace app::navigation
