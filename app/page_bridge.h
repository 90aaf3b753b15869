#pragma once
// The scripts the program evaluates in the meeting page.

#include <QString>

namespace app::page_bridge {

// Makes a value safe inside a single-quoted script string literal: the page
// receives exactly the characters given.
QString escapeForScript(const QString& value);

// Wraps the page's getUserMedia and getDisplayMedia so failures reach the console.
extern const QString kMediaPermissionScript;
// Runs the page's microphone toggle.
extern const QString kToggleAudioScript;

QString fcmTokenScript(const QString& token);
QString notificationTapScript(const QString& jsonText);

// The platform name the service's web application expects.
inline constexpr char kPlatformName[] = "macos";

}  // namespace app::page_bridge
