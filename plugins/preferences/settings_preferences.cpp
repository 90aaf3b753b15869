/*
 * Stores preferences as text in an INI file; only the path is kept between calls, since each read
 * or write opens its own QSettings. The typed getters and flag() go through read(), the setters
 * through write(), and both turn a bad QSettings status into an exception. The coroutines never
 * suspend: the file work is done before the call returns, and a failure reaches the caller when
 * the task is awaited.
 */
#include "plugins/preferences/settings_preferences.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <stdexcept>

namespace plugins {
namespace {

QString defaultPath() {
  // This location carries no application name, so the program's own folder is part of the relative
  // path below.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return QDir(config).filePath(QStringLiteral("korvel-meet/preferences.ini"));
}

// Being noreturn, it lets the failing cases in read() end without a break.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// Moves a file that cannot be parsed out of the way, kept beside the store for
// whoever wants to look; returns where it went.
QString setAside(const QString& filePath) {
  const QString aside = filePath + QStringLiteral(".corrupt-") +
                        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmss"));
  QFile::rename(filePath, aside);
  return aside;
}

}  // namespace

SettingsPreferences::SettingsPreferences() : SettingsPreferences(defaultPath()) {}
SettingsPreferences::SettingsPreferences(QString filePath) : filePath_(std::move(filePath)) {}

std::optional<QVariant> SettingsPreferences::read(const QString& key) {
  // The constructor loads the file, so the status is known before a key is asked for. A missing
  // file is no error: every key is then simply absent.
  QSettings settings(filePath_, QSettings::IniFormat);
  switch (settings.status()) {
    case QSettings::NoError:
      break;
    case QSettings::FormatError:
      // The next write starts a fresh store.
      fail(QStringLiteral("the preferences file is corrupt (set aside as %1)").arg(setAside(filePath_)));
    case QSettings::AccessError:
      fail(QStringLiteral("the preferences file cannot be read: ") + filePath_);
  }
  const QVariant value = settings.value(key);
  if (!value.isValid()) return std::nullopt;
  return value;
}

void SettingsPreferences::write(const QString& key, const QVariant& value) {
  QDir().mkpath(QFileInfo(filePath_).absolutePath());
  QSettings settings(filePath_, QSettings::IniFormat);
  if (settings.status() == QSettings::FormatError) {
    setAside(filePath_);
    settings.clear();
  }
  settings.setValue(key, value);
  // setValue() alone changes only memory; syncing here brings a failed write into the status
  // checked next.
  settings.sync();
  if (settings.status() != QSettings::NoError)
    fail(QStringLiteral("the preferences file cannot be written: ") + filePath_);
}

// A corrupt file is set aside here too, because read() does that before it throws.
bool SettingsPreferences::flag(const QString& key, bool fallback) noexcept {
  try {
    const auto value = read(key);
    if (!value) return fallback;
    // " Off " becomes "off" and gives false; "2" or an empty value matches neither list and gives
    // the fallback.
    const QString text = value->toString().trimmed().toLower();
    if (text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no") ||
        text == QLatin1String("off"))
      return false;
    if (text == QLatin1String("1") || text == QLatin1String("true") || text == QLatin1String("yes") ||
        text == QLatin1String("on"))
      return true;
  } catch (const std::exception&) {
  }
  return fallback;
}

QCoro::Task<std::optional<qint64>> SettingsPreferences::getInt(const QString& key) {
  const auto value = read(key);
  if (!value) co_return std::nullopt;
  bool ok = false;
  // "42" gives 42; "1.5", an empty value or a number beyond 64 bits clears ok.
  const qint64 number = value->toString().toLongLong(&ok);
  if (!ok) fail(QStringLiteral("the value of '%1' is not an integer").arg(key));
  co_return number;
}

QCoro::Task<std::optional<QString>> SettingsPreferences::getString(const QString& key) {
  const auto value = read(key);
  if (!value) co_return std::nullopt;
  co_return value->toString();
}

QCoro::Task<void> SettingsPreferences::setInt(const QString& key, qint64 value) {
  write(key, QString::number(value));
  co_return;
}

QCoro::Task<void> SettingsPreferences::setString(const QString& key, const QString& value) {
  write(key, value);
  co_return;
}

}  // namespace plugins
