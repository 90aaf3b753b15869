/*
 * Decides whether a check is due, fetches the JSON manifest from the production host and returns
 * an update if it is newer than the installed version and not skipped. Callers ask
 * shouldCheckForUpdates() first, because checkForUpdates() does not look at the schedule. The two
 * share the stored time of the last check, written only once versions have been compared; a failed
 * fetch, a missing platform entry or a skipped version leaves the old time standing. Standard
 * exceptions stop here: each becomes a log line and a fallback result.
 */
#include "app/services/update_service.h"

#include "app/app_context.h"
#include "app/log.h"
#include "app/service_urls.h"
#include "app/texts.h"
#include "korvel/config.h"
#include "plugins/http/http_client.h"
#include "plugins/package_info/package_info.h"
#include "plugins/preferences/preferences_store.h"

#include <QJsonDocument>
#include <QStringDecoder>

#include <chrono>
#include <stdexcept>

namespace app {
namespace {

using namespace std::chrono_literals;

constexpr auto kResponseLimit = 10s;
// A manifest is a few hundred bytes; a larger body is not read (1 MiB).
constexpr qint64 kBodyLimit = 1024 * 1024;
constexpr qint64 kHoursBetweenChecks = 24;

QString errorText(const std::exception& error) { return QString::fromUtf8(error.what()); }

std::vector<qint64> versionParts(const QString& version) {
  std::vector<qint64> parts;
  for (const QString& part : version.split(QLatin1Char('.'))) {
    bool ok = false;
    // Plain decimal digits only: no sign, no blanks, nothing past 64 bits.
    const qint64 number = part.toLongLong(&ok);
    // toLongLong() alone would accept "+3" or " 3"; ok in turn catches digit runs too large for 64
    // bits, which pass this test.
    const bool digitsOnly = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
      return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!ok || !digitsOnly) throw std::invalid_argument(("not a whole number: '" + part + "'").toStdString());
    parts.push_back(number);
  }
  while (parts.size() < 3) parts.push_back(0);
  return parts;
}

}  // namespace

// An optional member that is absent or null keeps its default, but one of the wrong type rejects
// the whole entry: "isRequired": "true" throws rather than counting as false.
UpdateInfo UpdateInfo::fromJson(const QJsonObject& json) {
  const auto requireString = [&](const char* key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString()) throw std::invalid_argument(std::string("'") + key + "' is missing or not a string");
    return value.toString();
  };
  UpdateInfo info;
  info.version = requireString("version");
  info.downloadUrl = requireString("downloadUrl");
  const QJsonValue changelog = json.value(QStringLiteral("changelog"));
  if (changelog.isString())
    info.changelog = changelog.toString();
  else if (!changelog.isNull() && !changelog.isUndefined())
    throw std::invalid_argument("'changelog' is not a string");
  const QJsonValue required = json.value(QStringLiteral("isRequired"));
  if (required.isBool())
    info.isRequired = required.toBool();
  else if (!required.isNull() && !required.isUndefined())
    throw std::invalid_argument("'isRequired' is not a boolean");
  return info;
}

// The first differing part decides, compared as a number: 1.10.0 is newer than 1.9.0, though it
// sorts lower as text. Equal versions and versions that cannot be parsed give false, so a
// malformed manifest version is not offered.
bool UpdateService::isNewerVersion(const QString& current, const QString& latest) {
  try {
    const auto now = versionParts(current);
    const auto offered = versionParts(latest);
    for (size_t i = 0; i < 3; ++i) {
      if (offered[i] > now[i]) return true;
      if (offered[i] < now[i]) return false;
    }
    return false;
  } catch (const std::exception& error) {
    errorLog(texts::kCompareFailed + errorText(error));
    return false;
  }
}

QCoro::Task<bool> UpdateService::shouldCheckForUpdates() {
  try {
    auto preferences = AppContext::current().require<plugins::PreferencesStore>();
    // Keys are named before co_await (README: "GCC 12 and coroutines").
    const QString key = QString::fromLatin1(kLastCheckKey);
    const std::optional<qint64> last = co_await preferences->getInt(key);
    if (!last) co_return true;
    // Seconds beyond what a date can hold are refused rather than wrapped.
    if (*last > 8'640'000'000'000 || *last < -8'640'000'000'000)
      throw std::out_of_range("the stored time is too large to be a date");
    // The entry is in seconds, the clock in milliseconds. The range test above has to come first:
    // it keeps the multiplication by 1000 within 64 bits.
    const qint64 elapsedMs = AppContext::current().clock->now().toMSecsSinceEpoch() - *last * 1000;
    // A time still to come was written by a clock that was wrong then (or is
    // now): it counts as no check, or the checks would stop until that date.
    if (elapsedMs < 0) co_return true;
    const qint64 hours = elapsedMs / (3600 * 1000);  // toward zero
    // Whole hours, so the check is due from 24 h on: 23 h 59 min gives 23, and 23 > 23 is false.
    co_return hours > kHoursBetweenChecks - 1;
  } catch (const std::exception& error) {
    errorLog(texts::kScheduleFailed + errorText(error));
    // An unreadable schedule counts as due. A check that gets as far as comparing versions then
    // writes a new time over a bad entry.
    co_return true;
  }
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdates() {
  try {
    const QString installed = AppContext::current().require<plugins::PackageInfo>()->version();
    auto http = AppContext::current().require<plugins::HttpClient>();
    const QUrl manifestUrl = productionUrl(QStringLiteral("/downloads/version.json"));
    const plugins::HttpResponse response = co_await http->get(manifestUrl, kResponseLimit, kBodyLimit);
    if (response.statusCode != 200) {
      // A check that failed is tried again the next day: a warning.
      warningLog(texts::kManifestFetchFailed + QString::number(response.statusCode));
      co_return std::nullopt;
    }
    // UTF-8 whatever the response declares.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInvalidToNull);
    // decode() converts only when its result is assigned to a QString, so hasError() means
    // something only after this line; holding the result with auto would leave the test below
    // without effect.
    const QString text = utf8.decode(response.body);
    if (utf8.hasError()) throw std::runtime_error("the manifest is not valid UTF-8");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
      throw std::runtime_error(("the manifest is not JSON: " + parseError.errorString()).toStdString());
    if (!document.isObject()) throw std::runtime_error("the manifest is not a JSON object");
    const QJsonValue entry = document.object().value(QLatin1String(kManifestPlatformMember));
    // No entry for this platform is a normal answer, not an error; a present entry of another type
    // throws below.
    if (entry.isNull() || entry.isUndefined()) {
      debugLog(texts::kNoPlatformEntry + QLatin1String(kManifestPlatformMember));
      co_return std::nullopt;
    }
    if (!entry.isObject()) throw std::runtime_error(std::string("the manifest's '") + kManifestPlatformMember + "' entry is not an object");
    const UpdateInfo info = UpdateInfo::fromJson(entry.toObject());

    auto preferences = AppContext::current().require<plugins::PreferencesStore>();
    const QString key = QString::fromLatin1(kSkipVersionKey);
    const std::optional<QString> skipped = co_await preferences->getString(key);
    // Compared as text, not by parts: a skipped "1.2.0" does not hold back "1.2". A required
    // update ignores the skip.
    if (skipped && *skipped == info.version && !info.isRequired) {
      debugLog(texts::kUserSkipped + info.version);
      co_return std::nullopt;
    }
    if (isNewerVersion(installed, info.version)) {
      debugLog(texts::kUpdateAvailable + installed + QStringLiteral(" -> ") + info.version);
      // Saving catches its own exceptions, so a failed write does not lose the update found.
      co_await _saveLastCheckTime();
      co_return info;
    }
    debugLog(texts::kUpToDate + installed);
    // Also reached when the versions could not be compared, so an unparsable version is not looked
    // at again until the next check is due.
    co_await _saveLastCheckTime();
    co_return std::nullopt;
  } catch (const std::exception& error) {
    warningLog(texts::kCheckFailed + errorText(error));
    co_return std::nullopt;
  }
}

// Stores whole seconds, the unit shouldCheckForUpdates() multiplies by 1000; change both together.
QCoro::Task<void> UpdateService::_saveLastCheckTime() {
  try {
    auto preferences = AppContext::current().require<plugins::PreferencesStore>();
    const qint64 seconds = AppContext::current().clock->now().toSecsSinceEpoch();
    const QString key = QString::fromLatin1(kLastCheckKey);
    co_await preferences->setInt(key, seconds);
  } catch (const std::exception& error) {
    errorLog(texts::kSaveCheckTimeFailed + errorText(error));
  }
}

// There is one entry, so only one version is remembered as skipped. If saving fails, that version
// can be offered again.
QCoro::Task<void> UpdateService::skipVersion(QString version) {
  try {
    auto preferences = AppContext::current().require<plugins::PreferencesStore>();
    const QString key = QString::fromLatin1(kSkipVersionKey);
    co_await preferences->setString(key, version);
  } catch (const std::exception& error) {
    errorLog(texts::kSaveSkipFailed + errorText(error));
  }
}

}  // namespace app
