#pragma once
// The key-value preferences store. Every call checks the store's status: a
// store that cannot be read or written throws std::runtime_error.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace plugins {

class PreferencesStore {
 public:
  static constexpr char kKey[] = "preferences";
  static constexpr char kName[] = "preferences store";
  virtual ~PreferencesStore() = default;
  // None when nothing is stored; fails when the stored value is not an integer.
  virtual QCoro::Task<std::optional<qint64>> getInt(const QString& key) = 0;
  virtual QCoro::Task<std::optional<QString>> getString(const QString& key) = 0;
  virtual QCoro::Task<void> setInt(const QString& key, qint64 value) = 0;
  virtual QCoro::Task<void> setString(const QString& key, const QString& value) = 0;
};

}  // namespace plugins
