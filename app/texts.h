/*
 * Holds strings only, in two shapes that callers must not mix up. A text that ends in a space or a
 * colon and space is a prefix: the caller appends the detail. A text with %1, %2 or %3 is a
 * template filled through QString::arg(). Adding or removing a marker, or turning one shape into
 * the other, therefore means changing each place that uses the text. As inline variables the
 * strings are one shared object across the program, so the header can be included anywhere without
 * duplicate definitions.
 */
#pragma once
// The UI layer's fixed texts: log lines that the service's support and the
// tests read, and what the user reads. They are kept character for character;
// a text chosen freely by this project stays beside its code instead.
// The page's function names live with the scripts (app/page_scripts.h).

#include <QString>

namespace app::texts {

// The loading overlay (%1: whole percent).
inline const QString kLoadingFormat = QStringLiteral("Загрузка... %1%");

// The meeting screen's log lines.
inline const QString kLoadStart = QStringLiteral("LOAD START: ");
inline const QString kLoadStop = QStringLiteral("LOAD STOP: ");
inline const QString kLoadError = QStringLiteral("LOAD ERROR: ");
inline const QString kConsole = QStringLiteral("WebView Console: ");
inline const QString kBlockedScheme = QStringLiteral("Blocked opening a link with an unsupported scheme: ");
// PageBridge's _updateMicStatus ends such a line with the error's code and message,
// "updateMicStatus failed: <code>: <message>".
inline const QString kUpdateMicStatusFailed = QStringLiteral("updateMicStatus failed: ");
// Not from the first platform: what the page may not do.
inline const QString kTooManyOpens =
    QStringLiteral("Blocked opening a link: the page opened 3 outside links within 10 s: ");
// %1 is the number of lines left out. The limit of 100 and the 10 s are plain words of the text,
// so a change to the limit itself has to be repeated here.
inline const QString kConsoleDropped =
    QStringLiteral("%1 console lines of the page were not written: it wrote more than 100 within 10 s");
inline const QString kReloadAfterNetwork = QStringLiteral("The network is back: loading again ");
// decide() answers LoadAsHttps for a main-frame http address of the service. A server that
// redirects https back to http would bring the same question again and again, and this line
// reports the end of such a round. The address follows the colon.
inline const QString kUpgradeLoop =
    QStringLiteral("Not loading the https form again: plain http was asked for 4 times in a row without a page: ");
// %1 is what was asked for, %2 who asked. mayGrantPermissions() wants https as well as the right
// host, so a plain http address under the service's own domain is refused with this line too.
inline const QString kPermissionDenied = QStringLiteral("Denied %1 to %2: not a page of the service");
// Downloads the page starts (%1: the file's name; %2: why it failed).
inline const QString kDownloadSaved = QStringLiteral("Файл сохранён в папку загрузок: %1");
inline const QString kShowInFolder = QStringLiteral("Показать в папке");
inline const QString kDownloadFailed = QStringLiteral("Не удалось скачать файл: %1");
// Fill both markers in one call, arg(name, reason). Chained calls would search the inserted name
// again: with the name "a%2.txt" and the reason "timeout", the second call also replaces the %2
// inside the name and gives "atimeout.txt: timeout".
inline const QString kDownloadFailedLine = QStringLiteral("Download failed: %1: %2");
inline const QString kDownloadSavedLine = QStringLiteral("Download saved: %1");
// A load failed for a reason the person can act on (network, name, proxy).
inline const QString kServiceUnreachable = QStringLiteral(
    "Нет связи с сервисом Korvel Meet. Страница откроется сама, как только связь появится.");
// Needs a known issuer for %2. With an empty one the sentence would show bare quotation marks «»,
// which is what kUntrustedNoticeNoIssuer avoids.
inline const QString kUntrustedNotice = QStringLiteral("Соединение с %1 не защищено: сертификат выдан «%2», которому нет доверия");
// The issuer is text taken from the certificate and may itself contain a percent sign and a digit,
// so all three values belong in a single arg() call.
inline const QString kUntrustedLine = QStringLiteral("Untrusted certificate for %1, issued by %2: %3");
inline const QString kUntrustedNoticeNoIssuer = QStringLiteral("Соединение с %1 не защищено: сертификату нет доверия");
// A renderer's end (%1: why, %2: seconds before the reload).
inline const QString kRendererGone = QStringLiteral("Page renderer %1: reloading the page in %2 s");
// A tap that waited for a load: replaced by a later one, or dropped (%1: its data).
inline const QString kTapReplaced = QStringLiteral("Notification tap replaced by a later one: %1");
// Has the form PageBridge::dropHeldTap() expects of its `line`: the tap's data goes in at %1.
// Without the marker arg() would leave the text unchanged and the data would be lost from the log.
inline const QString kTapDroppedLoadFailed = QStringLiteral("Notification tap dropped, the page did not load: %1");
// The 30 s repeats the limit that PageBridge::notificationTap() promises; the two have to change
// together.
inline const QString kTapDroppedTimeout = QStringLiteral("Notification tap dropped, the page did not load within 30 s: %1");
// Written before the screen looks for a controller or a load in progress, so it proves that a tap
// arrived, not that the page handled it.
inline const QString kTapNavigation = QStringLiteral("Notification tap → навигация: ");
inline const QString kHostDeepLink = QStringLiteral("macOS deep link получен: ");
inline const QString kHostNotification = QStringLiteral("macOS notification получен: ");
// Differs from kHostDeepLink in the capital letter as well as the prefix: a search that ignores
// case finds both lines.
inline const QString kDeepLink = QStringLiteral("Deep link получен: ");
inline const QString kPermissionsFailed = QStringLiteral("Ошибка запроса разрешений: ");
inline const QString kPushInitFailed = QStringLiteral("Ошибка инициализации push-уведомлений: ");
inline const QString kFirebaseReady = QStringLiteral("Firebase инициализирован");
inline const QString kFirebaseFailed = QStringLiteral("Ошибка инициализации Firebase: ");

// The push service's log lines.
inline const QString kWaitingForDeviceToken = QStringLiteral("Ожидание APNs токена... %1 сек");
// The compiler joins the pieces into one line, so each piece but the last ends in a space; without
// it the words on either side of a break would run together.
inline const QString kNoDeviceToken = QStringLiteral(
    "APNs токен не получен — push-уведомления недоступны. Проверьте: 1) Push Notifications capability "
    "включена в Apple Developer Portal для bundle ID приложения, 2) Provisioning profile обновлён, 3) APNs "
    "ключ (.p8) загружен в Firebase Console.");
// Does not contain "FCM Token: ", so a search for kToken's text leaves refreshes out.
inline const QString kTokenRefreshed = QStringLiteral("FCM Token обновлён: ");
inline const QString kPermissionStatus = QStringLiteral("Статус разрешения уведомлений: ");
inline const QString kDeviceTokenReceived = QStringLiteral("APNs токен получен");
inline const QString kToken = QStringLiteral("FCM Token: ");
inline const QString kTokenFailed = QStringLiteral("Ошибка получения FCM token: ");
inline const QString kForegroundMessage = QStringLiteral("FCM Foreground message: ");
// The two leading spaces set the title, body and data lines under the message line they belong to.
inline const QString kMessageTitle = QStringLiteral("  title: ");
inline const QString kMessageBody = QStringLiteral("  body: ");
inline const QString kMessageData = QStringLiteral("  data: ");
// The mark after "tap" tells the layers apart: a colon here, an arrow in the screen's
// kTapNavigation.
inline const QString kNotificationTap = QStringLiteral("Notification tap: ");
inline const QString kBackgroundMessage = QStringLiteral("FCM Background message: ");

// The update service's log lines.
inline const QString kCompareFailed = QStringLiteral("Error comparing versions: ");
inline const QString kScheduleFailed = QStringLiteral("Error checking update schedule: ");
inline const QString kManifestFetchFailed = QStringLiteral("Failed to fetch update manifest: ");
// The member looked up is UpdateService::kManifestPlatformMember, "linux", not the "macos" that
// the page is told.
inline const QString kNoPlatformEntry = QStringLiteral("No update info for platform: ");
inline const QString kUserSkipped = QStringLiteral("User skipped version: ");
inline const QString kUpdateAvailable = QStringLiteral("Update available: ");
inline const QString kUpToDate = QStringLiteral("App is up to date: ");
inline const QString kCheckFailed = QStringLiteral("Error checking for updates: ");
inline const QString kSaveCheckTimeFailed = QStringLiteral("Error saving last check time: ");
inline const QString kSaveSkipFailed = QStringLiteral("Error saving skipped version: ");

// The update dialog and its notices.
inline const QString kUpdateTitleRequired = QStringLiteral("Требуется срочное обновление клиента");
// The counterpart of kUpdateTitleRequired for an update whose UpdateInfo::isRequired is false.
inline const QString kUpdateTitle = QStringLiteral("Обновление клиента");
inline const QString kNewVersion = QStringLiteral("Доступна новая версия: ");
inline const QString kChangelogHeading = QStringLiteral("Что нового:");
// On Linux the download is a package, not a DMG (the first platform's texts name it).
inline const QString kUpdateHint = QStringLiteral("После скачивания откройте пакет, чтобы установить новую версию.");
// A skip concerns one version: skipping 1.3 says nothing about 1.4.
inline const QString kSkip = QStringLiteral("Пропустить");
inline const QString kLater = QStringLiteral("Позже");
inline const QString kDownload = QStringLiteral("Скачать");
inline const QString kDownloadStarted = QStringLiteral("Скачивание начнется в браузере. После завершения откройте пакет.");
inline const QString kLaunchFailed = QStringLiteral("Ошибка при открытии ссылки: ");

// Showing the screen: the dialog that asks first, and what is said when it cannot be done.
inline const QString kShareTitle = QStringLiteral("Показ экрана");
inline const QString kShareChoose = QStringLiteral("Выберите, что увидят участники встречи:");
inline const QString kShareWholeDesktop =
    QStringLiteral("Участники встречи увидят весь экран: все мониторы и всё, что на них открыто.");
// Has no number, unlike kShareScreenNumbered, so it must not go through arg().
inline const QString kShareScreen = QStringLiteral("Весь экран");
inline const QString kShareScreenNumbered = QStringLiteral("Экран %1");
inline const QString kShareWindowsHeading = QStringLiteral("Окна");
inline const QString kShareButton = QStringLiteral("Показать");
inline const QString kShareCancel = QStringLiteral("Отмена");
inline const QString kShareUnavailable =
    QStringLiteral("Показ экрана недоступен в сеансе Wayland: с этой версией он работает только в сеансе X11.");
// Opens the course of a request answered in the program's own dialog; the chosen, refused and
// withdrawn lines are its possible ends.
inline const QString kShareAskedLine = QStringLiteral("Screen sharing asked by the page: waiting for the person's choice");
inline const QString kShareChosenLine = QStringLiteral("Screen sharing: the person chose %1");
inline const QString kShareRefusedLine = QStringLiteral("Screen sharing: the person refused");
// Neither a choice nor a refusal: the page that asked went away before the person answered.
inline const QString kShareWithdrawnLine = QStringLiteral("Screen sharing: the request went with its page");
inline const QString kShareBusyLine =
    QStringLiteral("Screen sharing refused: another request is waiting for the person's answer");
inline const QString kShareUnavailableLine = QStringLiteral(
    "Screen sharing refused: this Wayland session cannot capture the screen with this version; it needs an X11 session");
inline const QString kShareNoPortal = QStringLiteral(
    "Показ экрана недоступен: рабочий стол этого сеанса Wayland не предлагает портал показа экрана (ScreenCast).");
inline const QString kShareNoPortalLine =
    QStringLiteral("Screen sharing refused: this Wayland session's desktop offers no ScreenCast portal (%1)");
// Here the desktop shows the chooser, so the outcome is told by the kSharePortal lines instead of
// those for the program's own dialog.
inline const QString kSharePortalAskedLine =
    QStringLiteral("Screen sharing asked by the page: the desktop's own chooser asks the person");
inline const QString kSharePortalStartedLine = QStringLiteral("Screen sharing through the desktop: the person chose %1");
// Cancelling is an answer of the person, kept apart from kSharePortalFailedLine, whose %1 names
// the point where sharing failed.
inline const QString kSharePortalCancelledLine = QStringLiteral("Screen sharing: the person cancelled the desktop's chooser");
inline const QString kSharePortalFailedLine = QStringLiteral("Screen sharing failed at %1");
inline const QString kSharePortalEndedLine = QStringLiteral("Screen sharing through the desktop ended: %1");
inline const QString kShareStatusFailed = QStringLiteral("updateScreenShareStatus failed: ");

}  // namespace app::texts
