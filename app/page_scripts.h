#pragma once
// The scripts the program evaluates in the meeting page, and the names of
// the page's functions and handlers: the service's web application defines
// and calls them by these names.

#include <QString>

namespace app::page_scripts {

// Makes a value safe inside a single-quoted script string literal: the page
// receives exactly the characters given.
QString escapeForScript(const QString& value);

// Wraps the page's getUserMedia and getDisplayMedia so failures reach the console.
extern const QString kMediaPermissionScript;
// Runs the page's microphone toggle.
extern const QString kToggleAudioScript;

QString fcmTokenScript(const QString& token);
QString notificationTapScript(const QString& jsonText);

// The platform name the service's web application expects. Not the update
// manifest's member (UpdateService::kManifestPlatformMember).
inline constexpr char kPlatformName[] = "macos";

// Handlers the page calls through window.flutter_inappwebview.callHandler.
inline constexpr char kMicStatusHandler[] = "micStatusHandler";
inline constexpr char kTokenHandler[] = "getFCMToken";

}  // namespace app::page_scripts
