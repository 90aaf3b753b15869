#pragma once
// Which URLs the embedded page shows and which leave it: plain functions of
// a URL, so every rule is tested as a row of a table.

#include <QUrl>

namespace app::navigation {

// The host test: the service's domain, the conference domain, or no host at all.
bool hostPasses(const QUrl& url);
// The host test, and no "/files/" or "/downloads/" in the path (those open outside).
bool isAllowedDomain(const QUrl& url);
// Schemes handed to the desktop's opener. Anything else (smb, ssh, another
// program's scheme) would let a link in a chat message start any handler
// program on the machine, so it is refused.
bool mayOpenExternally(const QString& scheme);
// The page bridge answers only the service's own https pages, so no foreign
// document can read the push token or drive the tray icon.
bool bridgeAllowed(const QUrl& pageUrl);
// Camera, microphone, screen, notifications and the rest are granted without
// a prompt to the service's own https origins only.
bool mayGrantPermissions(const QUrl& origin);

enum class Decision {
  Show,            // the view shows it
  LoadAsHttps,     // plain http of the service: its https form is loaded instead
  OpenOutside,     // the desktop's opener takes it; the page stays
  Cancel,          // nothing happens (a frame inside the page may not leave it)
};
// What becomes of a navigation of the main frame or of a frame inside the page to `url`.
Decision decide(const QUrl& url, bool isMainFrame);
// `url` with https in place of http.
QUrl httpsForm(const QUrl& url);

}  // namespace app::navigation
