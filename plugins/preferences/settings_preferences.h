#pragma once
// Preferences in an INI file in the user's XDG config folder, over QSettings
// (written through a temporary file and renamed, so a crash never leaves half a file).
// A file that cannot be parsed is set aside beside itself, so the next write
// starts a fresh store instead of failing for ever.

#include "plugins/preferences/preferences_store.h"

namespace plugins {

class SettingsPreferences : public PreferencesStore {
 public:
  // The default file: $XDG_CONFIG_HOME/korvel-meet/preferences.ini.
  SettingsPreferences();
  explicit SettingsPreferences(QString filePath);

  QCoro::Task<std::optional<qint64>> getInt(const QString& key) override;
  QCoro::Task<std::optional<QString>> getString(const QString& key) override;
  QCoro::Task<void> setInt(const QString& key, qint64 value) override;
  QCoro::Task<void> setString(const QString& key, const QString& value) override;

  // A yes/no preference read at once, for the host: "0", "false", "no" or
  // "off" turn it off, "1", "true", "yes" or "on" on; absent, unreadable or
  // anything else gives `fallback`.
  bool flag(const QString& key, bool fallback) noexcept;

  const QString& filePath() const { return filePath_; }

 private:
  std::optional<QVariant> read(const QString& key);
  void write(const QString& key, const QVariant& value);
  QString filePath_;
};

}  // namespace plugins
