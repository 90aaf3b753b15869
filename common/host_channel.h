#pragma once
// The host channel between the native host and the UI layer: its name, its
// methods and their arguments, for both ends and the tests. The names are the
// UI layer's and must not change.

#include <QCborMap>
#include <QString>

namespace common::host_channel {

inline constexpr char kName[] = "ru.korvel.meet/hotkey";

// Host → UI layer.
inline const QString kOnHotkey = QStringLiteral("onHotkey");
inline const QString kOnDeepLink = QStringLiteral("onDeepLink");
inline const QString kOnNotification = QStringLiteral("onNotification");
// The network came back (or the machine woke): a page that failed for want of it may load now.
inline const QString kOnNetworkReturned = QStringLiteral("onNetworkReturned");
// The person asked, from the tray or the notification, to stop showing the screen.
inline const QString kOnStopScreenShare = QStringLiteral("onStopScreenShare");
// UI layer → host.
inline const QString kFlutterReady = QStringLiteral("flutterReady");
inline const QString kUpdateMicStatus = QStringLiteral("updateMicStatus");
// The page started or stopped capturing the screen or a window.
inline const QString kUpdateScreenShareStatus = QStringLiteral("updateScreenShareStatus");

// Argument keys, and the one chord there is.
inline const QString kKey = QStringLiteral("key");
inline const QString kUrl = QStringLiteral("url");
inline const QString kMuted = QStringLiteral("muted");
inline const QString kSharing = QStringLiteral("sharing");
inline const QString kChord = QStringLiteral("ctrl+shift");

inline QCborMap hotkeyArgument() { return {{kKey, kChord}}; }
inline QCborMap deepLinkArgument(const QString& url) { return {{kUrl, url}}; }
inline QCborMap micStatusArgument(bool muted) { return {{kMuted, muted}}; }
inline QCborMap screenShareArgument(bool sharing) { return {{kSharing, sharing}}; }

}  // namespace common::host_channel
