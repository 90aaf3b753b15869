#pragma once
// The daily update check: at most once a day, fetch the manifest, compare
// versions, honour a skipped version. Static operations; the only state is
// two preference entries.

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace app {

// The manifest's entry for this platform.
struct UpdateInfo {
  QString version;
  QString downloadUrl;
  std::optional<QString> changelog;
  bool isRequired = false;

  // Fails (std::invalid_argument) on a missing or mistyped member.
  static UpdateInfo fromJson(const QJsonObject& json);
};

class UpdateService {
 public:
  UpdateService() = delete;

  static constexpr char kLastCheckKey[] = "last_update_check";
  static constexpr char kSkipVersionKey[] = "skip_version";
  // The manifest member read for this program: the build for this platform.
  // Not the platform name the page sees (page_scripts::kPlatformName, "macos").
  static constexpr char kManifestPlatformMember[] = "linux";

  static QCoro::Task<bool> shouldCheckForUpdates();
  static QCoro::Task<std::optional<UpdateInfo>> checkForUpdates();
  static bool isNewerVersion(const QString& current, const QString& latest);
  static QCoro::Task<void> skipVersion(QString version);
  static QCoro::Task<void> _saveLastCheckTime();
};

}  // namespace app
