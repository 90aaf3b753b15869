#pragma once
// The host's fixed texts: what the user reads in the tray menu, and log lines
// that support and the tests read. Kept character for character; the host
// channel's names are in common/host_channel.h.

#include <QString>

namespace host::texts {

// The program's name wherever the desktop shows one.
inline constexpr char kDisplayName[] = "Korvel Meet";

// The tray menu.
inline const QString kMenuToggleMic = QStringLiteral("Вкл/Выкл микрофон (Ctrl+Shift)");
inline const QString kMenuShowWindow = QStringLiteral("Показать окно");
inline const QString kMenuQuit = QStringLiteral("Выход");
inline const QString kMenuStopScreenShare = QStringLiteral("Остановить показ экрана");

// While the page shows the screen: the tray's tool tip, the notification and its button.
inline const QString kScreenShownToolTip = QStringLiteral("Экран показывается");
inline const QString kScreenShownTitle = QStringLiteral("Экран показывается");
inline const QString kScreenShownBody = QStringLiteral("Участники встречи видят ваш экран.");
inline const QString kStopScreenShare = QStringLiteral("Остановить показ");
inline const QString kScreenShareStarted = QStringLiteral("Screen sharing started");
inline const QString kScreenShareEnded = QStringLiteral("Screen sharing ended");
inline const QString kScreenShareStopAsked = QStringLiteral("Screen sharing: stop asked from the desktop");

// The host's log lines.
inline const QString kNoTray = QStringLiteral(
    "The tray item cannot be shown: this desktop has no tray host. On GNOME, install and enable the "
    "AppIndicator extension (gnome-shell-extension-appindicator); 'korvel-meet --toggle-mic' works without it");
inline const QString kNoTrayYet = QStringLiteral(
    "No tray host shows the tray item yet: it appears as soon as one starts. On GNOME, install and enable the "
    "AppIndicator extension (gnome-shell-extension-appindicator); 'korvel-meet --toggle-mic' works without it");
inline const QString kFlutterReady = QStringLiteral("[PUSH] flutterReady received — starting push registration");
inline const QString kNativeToken = QStringLiteral("[PUSH] 🔑 FCM token получен (native): ");
inline const QString kAuthorizationDenied = QStringLiteral("[PUSH] Notification authorization DENIED — APNs registration skipped");
inline const QString kDeviceToken = QStringLiteral("[PUSH] APNs device token ПОЛУЧЕН: ");
inline const QString kRegistrationFailed = QStringLiteral("[PUSH] APNs регистрация ОШИБКА: ");
inline const QString kFullError = QStringLiteral("[PUSH] Полная ошибка: ");
inline const QString kPresenting = QStringLiteral("userNotificationCenter: ");
inline const QString kNotificationClicked = QStringLiteral("Notification clicked: ");
inline const QString kCustomSchemeLink = QStringLiteral("Deep link (custom scheme): ");
inline const QString kUniversalLink = QStringLiteral("Deep link (Universal Link): ");

// The microphone shortcut where the desktop binds keys itself (Wayland).
inline const QString kShortcutDescription = QStringLiteral("Вкл/Выкл микрофон");
inline const QString kShortcutBound = QStringLiteral("The microphone shortcut is bound by the desktop: ");
inline const QString kShortcutNotBound = QStringLiteral("The microphone shortcut was not bound: ");
inline const QString kChordInOwnWindows = QStringLiteral(
    "Control+Shift alone toggles the microphone while the Korvel Meet window has focus: this desktop shows no "
    "program the keys typed into others; anywhere else the shortcut does");
inline const QString kNoGlobalToggle = QStringLiteral(
    "Control+Shift toggles the microphone only while the Korvel Meet window has focus on this desktop: bind "
    "'korvel-meet --toggle-mic', or the desktop entry's \"Toggle microphone\" action, to a key in the desktop's "
    "keyboard settings");
// A call keeps the screen awake (the reason is what the desktop may show).
inline const QString kInhibitReason = QStringLiteral("Идёт звонок");
inline const QString kKeepingAwake = QStringLiteral("Keeping the screen awake: the meeting plays sound or its microphone is open");
inline const QString kScreenMaySleep = QStringLiteral("The screen may sleep again: the meeting is quiet and its microphone closed");
inline const QString kCannotKeepAwake = QStringLiteral("Cannot keep the screen awake during the call: ");

// The microphone turned off when the person leaves (lock, sleep), and the
// notification on return.
inline const QString kMicOffForLock = QStringLiteral("Microphone turned off: the screen was locked");
inline const QString kMicOffForSleep = QStringLiteral("Microphone turned off: the computer is going to sleep");
inline const QString kMicOffTitle = QStringLiteral("Микрофон выключен");
inline const QString kMicOffForLockBody = QStringLiteral("Экран был заблокирован во время встречи.");
inline const QString kMicOffForSleepBody = QStringLiteral("Компьютер уходил в сон во время встречи.");
// The preference that turns it off ("0" or "false" in preferences.ini).
inline const QString kMuteOnLockKey = QStringLiteral("muteMicrophoneOnLock");

// With --verbose, for timing the chord (%1: when its key event arrived, wall-clock µs).
inline const QString kChordSent = QStringLiteral("Control+Shift: onHotkey sent for the key event of %1 µs");

}  // namespace host::texts
