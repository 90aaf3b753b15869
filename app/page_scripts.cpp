/*
 * Builds the JavaScript text evaluated in the page: two fixed scripts and two made from values.
 * Those values pass through escapeForScript() before they enter a single-quoted literal, so a
 * quote or line break in them cannot end it early.
 */
#include "app/page_scripts.h"

namespace app::page_scripts {

QString escapeForScript(const QString& value) {
  QString out;
  out.reserve(value.size() + 8);
  // One pass over the source, so the backslashes added here are not escaped again: it's becomes
  // it\'s.
  for (const QChar c : value) {
    switch (c.unicode()) {
      case u'\\': out += QStringLiteral("\\\\"); break;
      case u'\'': out += QStringLiteral("\\'"); break;
      case u'\n': out += QStringLiteral("\\n"); break;
      case u'\r': out += QStringLiteral("\\r"); break;
      // Older JavaScript engines treat U+2028 and U+2029 as line ends, which are illegal inside a
      // quoted literal.
      case 0x2028: out += QStringLiteral("\\u2028"); break;
      case 0x2029: out += QStringLiteral("\\u2029"); break;
      default: out += c;
    }
  }
  return out;
}

// The originals are bound to mediaDevices because they are called detached from it. The wrappers
// rethrow, so the page still sees the failure.
const QString kMediaPermissionScript = QStringLiteral(R"JS(
(function() {
  if (navigator.mediaDevices && navigator.mediaDevices.getUserMedia) {
    const originalGetUserMedia = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = async function(constraints) {
      try {
        return await originalGetUserMedia(constraints);
      } catch (e) {
        console.log('getUserMedia error:', e);
        throw e;
      }
    };
  }
  if (navigator.mediaDevices && navigator.mediaDevices.getDisplayMedia) {
    const originalGetDisplayMedia = navigator.mediaDevices.getDisplayMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getDisplayMedia = async function(constraints) {
      try {
        return await originalGetDisplayMedia(constraints);
      } catch (e) {
        console.log('getDisplayMedia error:', e);
        throw e;
      }
    };
  }
  console.log('Media permissions script injected');
})();
)JS");

const QString kToggleAudioScript = QStringLiteral(
    "      toggleAudioFromApp();\n      console.log('Hotkey Ctrl+Shift dispatched to WebView');\n    ");

QString fcmTokenScript(const QString& token) {
  // The console preview is cut to 20 characters before escaping, so the cut cannot split an escape
  // sequence.
  return QStringLiteral("      nativeFCMToken('") + escapeForScript(token) + QStringLiteral("', '") +
         QLatin1String(kPlatformName) +
         QStringLiteral("');\n      console.log('FCM token передан в WebView: ") + escapeForScript(token.left(20)) +
         QStringLiteral("...');\n    ");
}

QString notificationTapScript(const QString& jsonText) {
  // The text is decoded twice. A JSON \n is written as \\n, the script literal turns it back into
  // \n, and JSON.parse makes it a line break.
  return QStringLiteral("            onNotificationTap(JSON.parse('") + escapeForScript(jsonText) +
         QStringLiteral("'));\n          ");
}

}  // namespace app::page_scripts
