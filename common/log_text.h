#pragma once
// Log lines hold outside text (URLs from the command line or a hand-over, a
// page's console text, notification data): its control characters are shown
// escaped, so no input can end a line early and forge one of its own.

#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace common {

// "\n", "\r", "\t" and "\e" as those two-character escapes; any other C0 or C1
// control character, DEL and the Unicode line and paragraph separators as
// "\xHH" or "\uHHHH". Everything else is kept as it is.
inline QString escapeControlCharacters(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    switch (u) {
      case u'\n': out += QStringLiteral("\\n"); continue;
      case u'\r': out += QStringLiteral("\\r"); continue;
      case u'\t': out += QStringLiteral("\\t"); continue;
      case 0x1b: out += QStringLiteral("\\e"); continue;
      default: break;
    }
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
      out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    else if (u == 0x2028 || u == 0x2029)
      out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

// A map of outside data (a notification's payload, a tap's data) as one line
// of compact JSON, as the log shows it.
inline QString mapText(const QCborMap& map) {
  return QString::fromUtf8(QJsonDocument(map.toJsonObject()).toJson(QJsonDocument::Compact));
}

}  // namespace common
