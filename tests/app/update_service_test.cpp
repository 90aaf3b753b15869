// The update service's logic: versions, the manifest entry, and the daily schedule.
#include "app/app_context.h"
#include "app/log.h"
#include "app/services/update_service.h"
#include "plugins/preferences/settings_preferences.h"
#include "tests/support/fake_engine.h"
#include "tests/support/manual_clock.h"
#include "tests/support/qt_printers.h"

#include "tests/support/ui_test_context.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using app::UpdateService;
using namespace testing_support;

namespace {

// Runs a task that needs nothing the test does not drive, to its end.
template <typename T>
T run(QCoro::Task<T> task) {
  // Stays empty until the task finishes, which tells an unfinished task from any real result.
  std::optional<T> result;
  // The task is moved into a parameter so that it lives in the wrapper coroutine's frame. No event
  // loop runs here, so the task has to finish before this statement returns.
  [](QCoro::Task<T> t, std::optional<T>& out) -> QCoro::Task<void> { out = co_await std::move(t); }(std::move(task), result);
  EXPECT_TRUE(result.has_value());
  return *result;
}

// A task without a value needs a flag to show that it reached its end.
inline void run(QCoro::Task<void> task) {
  bool done = false;
  [](QCoro::Task<void> t, bool& out) -> QCoro::Task<void> {
    co_await std::move(t);
    out = true;
  }(std::move(task), done);
  EXPECT_TRUE(done);
}

TEST(Versions, NewerIsDecidedByTheFirstThreeNumbers) {
  struct Case {
    const char* current;
    const char* latest;
    bool newer;
    bool comparisonFails;
  };
  // Missing parts count as zero, so 1.2 equals 1.2.0, and parts compare as numbers, so 1.10.0 is
  // newer than 1.9.9. A fourth part is ignored. Signs, spaces, suffixes, empty parts and numbers
  // above the 64-bit maximum of 9223372036854775807 make the comparison fail, which means "not
  // newer" and one log line.
  const Case cases[] = {
      {"1.2", "1.2.0", false, false},          {"1.9.9", "1.10.0", true, false},
      {"1.2.3.4", "1.2.3.9", false, false},    {"2.0.0", "1.9.0", false, false},
      {"1.2.3", "1.2.4", true, false},         {"1.2.3", "1.2.3", false, false},
      {"1", "1.0.1", true, false},             {"1.0.0.0.0.0.9", "1.0.1", true, false},
      {"1.2.3", "1.2.4-beta", false, true},    {"1.2.3", "", false, true},
      {"1.2.3", "1..3", false, true},          {"1.2.3", "-1.2.3", false, true},
      {"1.2.3", "+2.0.0", false, true},        {"1.2.3", " 2.0.0", false, true},
      {"1.2.3", "99999999999999999999.0.0", false, true},
      {"1.2.3", "9223372036854775807.0.0", true, false},
      {"x", "1.0.0", false, true},
  };
  for (const auto& c : cases) {
    QStringList log;
    app::setLogSink([&](const QString& line) { log.append(line); });
    EXPECT_EQ(UpdateService::isNewerVersion(c.current, c.latest), c.newer) << c.current << " -> " << c.latest;
    EXPECT_EQ(log.filter(QRegularExpression("^Error comparing versions: ")).size(), c.comparisonFails ? 1 : 0)
        << c.current << " -> " << c.latest;
    // The sink refers to this round's log, so it is removed before that list goes out of scope.
    app::setLogSink({});
  }
}

TEST(Versions, ManifestEntryMembersAreChecked) {
  // Unknown members are ignored, and absent optional ones become "no changelog" and "not
  // required".
  const auto info = app::UpdateInfo::fromJson(
      QJsonObject{{"version", "2.0.0"}, {"downloadUrl", "https://meet.korvel.ru/d.dmg"}, {"extra", 1}});
  EXPECT_EQ(info.version, "2.0.0");
  EXPECT_FALSE(info.changelog.has_value());
  EXPECT_FALSE(info.isRequired);
  // An empty changelog is kept as an empty string, not turned into a missing one. An explicit null
  // for isRequired is accepted.
  EXPECT_EQ(app::UpdateInfo::fromJson(QJsonObject{{"version", "2"}, {"downloadUrl", "u"}, {"changelog", ""},
                                                  {"isRequired", QJsonValue::Null}})
                .changelog,
            QString(""));
  // The first two entries lack a mandatory member; the others have one of the wrong type. Nothing
  // is converted, so the string "true" does not pass for a boolean.
  const QJsonObject bad[] = {
      {{"downloadUrl", "u"}},
      {{"version", "2"}},
      {{"version", 2}, {"downloadUrl", "u"}},
      {{"version", "2"}, {"downloadUrl", "u"}, {"isRequired", "true"}},
      {{"version", "2"}, {"downloadUrl", "u"}, {"changelog", 5}},
  };
  for (const auto& json : bad) EXPECT_THROW(app::UpdateInfo::fromJson(json), std::invalid_argument);
}

// Gives each test its own preferences file in a temporary directory, so no stored check time
// carries over.
class Schedule : public ::testing::Test, protected UiTestContext {
 protected:
  void SetUp() override {
    engine.publish<plugins::PreferencesStore>(preferences);
  }
  // Writes raw bytes past the store, for contents it would not produce itself. The directory must
  // exist already, as opening a file does not create it.
  void store(const QByteArray& ini) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ini);
  }

  // These three members are initialised in this order, and each needs the one before it.
  QTemporaryDir dir;
  QString path = dir.filePath("korvel-meet/preferences.ini");
  std::shared_ptr<plugins::SettingsPreferences> preferences = std::make_shared<plugins::SettingsPreferences>(path);
};

TEST_F(Schedule, DueAfterTwentyFourWholeHours) {
  EXPECT_TRUE(run(UpdateService::shouldCheckForUpdates())) << "nothing stored";
  run(UpdateService::_saveLastCheckTime());
  struct Case {
    qint64 minutesLater;
    bool due;
  };
  // The manual clock has not moved since the save, so this is the stored time.
  const QDateTime saved = clock.now();
  // The limit is inclusive: 1439 minutes is too early, 1440 is due. Negative offsets put the clock
  // before the stored time, which is due even by one hour.
  for (const Case& c : {Case{0, false}, Case{23 * 60 + 59, false}, Case{24 * 60, true}, Case{-60, true},
                        Case{-25 * 60, true}}) {
    // Each offset counts from the saved time, not from the previous case.
    clock.setNow(saved.addSecs(c.minutesLater * 60));
    EXPECT_EQ(run(UpdateService::shouldCheckForUpdates()), c.due) << c.minutesLater;
  }
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(Schedule, AStoredTimeInTheFutureCountsAsNoCheck) {
  clock.setNow(QDateTime::fromString(QStringLiteral("2027-06-01T12:00:00Z"), Qt::ISODate));  // a clock that ran ahead once
  run(UpdateService::_saveLastCheckTime());
  clock.setNow(QDateTime::fromString(QStringLiteral("2026-12-16T12:00:00Z"), Qt::ISODate));
  // If a future time counted as a recent check, updates would go unchecked until the clock caught
  // up with it, here for months.
  EXPECT_TRUE(run(UpdateService::shouldCheckForUpdates()));
  // The check that follows stores the right time, and the day's rule holds again.
  run(UpdateService::_saveLastCheckTime());
  clock.setNow(QDateTime::fromString(QStringLiteral("2026-12-16T18:00:00Z"), Qt::ISODate));
  EXPECT_FALSE(run(UpdateService::shouldCheckForUpdates()));
}

TEST_F(Schedule, ValuesThatAreNoTimeMeanACheckIsDue) {
  QDir().mkpath(dir.filePath("korvel-meet"));
  for (const QByteArray& ini : {QByteArray("[General]\nlast_update_check=yesterday\n"),
                                QByteArray("[General]\nlast_update_check=99999999999999999\n")}) {
    store(ini);
    // Cleared so that the single expected line belongs to this value.
    log.clear();
    // An unreadable time leads to a check rather than to none, so a bad entry cannot switch
    // updates off.
    EXPECT_TRUE(run(UpdateService::shouldCheckForUpdates()));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith("Error checking update schedule: "));
  }
}

TEST_F(Schedule, ACorruptFileIsSetAsideAndTheNextStartWorks) {
  QDir().mkpath(dir.filePath("korvel-meet"));
  store(QByteArray("[General\nlast_update_check=\x01\x02=\n\xff\xfe[[[", 34));
  EXPECT_TRUE(run(UpdateService::shouldCheckForUpdates()));
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log.first().startsWith("Error checking update schedule: "));
  // The damaged file is kept under a new name, which frees the original path for a fresh store.
  EXPECT_EQ(QDir(dir.filePath("korvel-meet")).entryList({"preferences.ini.corrupt-*"}).size(), 1);
  // The check that follows saves its time into a fresh store, and the next start reads it.
  log.clear();
  run(UpdateService::_saveLastCheckTime());
  EXPECT_TRUE(log.isEmpty());
  EXPECT_FALSE(run(UpdateService::shouldCheckForUpdates()));
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(Schedule, SkippingAVersionIsStored) {
  run(UpdateService::skipVersion("2.0.0"));
  // Read back through the store itself, which ties the service to this key name.
  EXPECT_EQ(run(preferences->getString("skip_version")), QString("2.0.0"));
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(Schedule, AStoreThatCannotBeWrittenIsLoggedNotThrown) {
  // New directories cannot be created under /proc, so writing fails even for a privileged user.
  auto unwritable = std::make_shared<plugins::SettingsPreferences>("/proc/korvel-meet/preferences.ini");
  engine.publish<plugins::PreferencesStore>(unwritable);
  // Both calls must finish normally: a failed write costs only the stored value and one log line,
  // in the order of the calls.
  run(UpdateService::_saveLastCheckTime());
  run(UpdateService::skipVersion("2.0.0"));
  ASSERT_EQ(log.size(), 2);
  EXPECT_TRUE(log[0].startsWith("Error saving last check time: "));
  EXPECT_TRUE(log[1].startsWith("Error saving skipped version: "));
}

}  // namespace
