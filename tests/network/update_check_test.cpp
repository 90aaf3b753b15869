// The update check against a real local HTTPS server, one case per row of
// the failure table. The real HTTP client is used; only its network access
// manager sends the production host's requests to the test server and trusts
// the test CA (a test's own routing, not a switch of the program).
#include "app/app_context.h"
#include "app/log.h"
#include "app/services/update_service.h"
#include "plugins/http/network_http_client.h"
#include "plugins/package_info/package_info.h"
#include "plugins/preferences/settings_preferences.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_engine.h"
#include "tests/support/manual_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/test_environment.h"

#include "tests/support/ui_test_context.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>

using app::UpdateService;
using namespace testing_support;

namespace {

class ToTestServer : public QNetworkAccessManager {
 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override {
    QNetworkRequest request(original);
    QUrl url = request.url();
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(TestEnvironment::instance().serverPort());
    request.setUrl(url);
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.addCaCertificates(QSslCertificate::fromPath(TestEnvironment::instance().certDir() + "/ca.pem"));
    request.setSslConfiguration(ssl);
    return QNetworkAccessManager::createRequest(op, request, data);
  }
};

// A manifest with this platform's entry, beside the other platforms' builds.
QString manifest(const QJsonObject& linux) {
  const QJsonObject macBuild{{"version", "99.0.0"}, {"downloadUrl", "https://meet.korvel.ru/d.dmg"}};
  return QString::fromUtf8(
      QJsonDocument(QJsonObject{{"linux", linux}, {"macos", macBuild}, {"windows", QJsonObject{}}}).toJson());
}

const QJsonObject kNewer{{"version", "9.0.0"}, {"downloadUrl", "https://meet.korvel.ru/d.dmg"}};

class UpdateCheck : public ::testing::Test, protected UiTestContext {
 protected:
  void SetUp() override {
    engine.publish<plugins::PreferencesStore>(preferences);
    engine.publish<plugins::PackageInfo>(std::make_shared<plugins::PackageInfo>());
    engine.publish<plugins::HttpClient>(std::make_shared<plugins::NetworkHttpClient>(std::make_unique<ToTestServer>()));
  }

  void serve(int status, const QString& body, const char* mode = "normal", bool latin1 = false) {
    TestEnvironment::instance().serverPost(
        "/control/manifest",
        QJsonDocument(QJsonObject{{"status", status}, {"body", body}, {"mode", mode}, {"latin1", latin1}}).toJson());
  }

  // Runs one check on the event loop; also counts how often the loop turned meanwhile.
  std::optional<app::UpdateInfo> check(int* ticks = nullptr) {
    std::optional<std::optional<app::UpdateInfo>> result;
    [](std::optional<std::optional<app::UpdateInfo>>& out) -> QCoro::Task<void> {
      out = co_await UpdateService::checkForUpdates();
    }(result);
    QTimer ticker;
    int count = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++count; });
    ticker.start(100);
    waitUntil([&] { return result.has_value(); }, 30000);
    if (ticks) *ticks = count;
    EXPECT_TRUE(result.has_value());
    return result.value_or(std::nullopt);
  }

  bool saved() {
    std::optional<std::optional<qint64>> value;
    [](auto prefs, auto& out) -> QCoro::Task<void> { const QString key("last_update_check");
      out = co_await prefs->getInt(key);
    }(preferences,
                                                                                                         value);
    return value && value->has_value();
  }

  QTemporaryDir dir;
  std::shared_ptr<plugins::SettingsPreferences> preferences =
      std::make_shared<plugins::SettingsPreferences>(dir.filePath("preferences.ini"));
};

TEST_F(UpdateCheck, EveryRowOfTheFailureTable) {
  struct Case {
    const char* name;
    int status;
    QString body;
    bool latin1;
    const char* skipped;  // stored skip_version, if any
    bool offered;
    const char* line;  // the line the check ends with (prefix)
    bool savesTime;
  };
  QJsonObject required = kNewer;
  required["isRequired"] = true;
  QJsonObject suffixed = kNewer;
  suffixed["version"] = "9.0.0-beta";
  QJsonObject equal = kNewer;
  equal["version"] = QString::fromLatin1(korvel::config::kVersion);
  QJsonObject stringRequired = kNewer;
  stringRequired["isRequired"] = "true";
  QJsonObject noUrl{{"version", "9.0.0"}};
  QJsonObject numberVersion{{"version", 9}, {"downloadUrl", "u"}};
  const Case cases[] = {
      {"404", 404, "missing", false, nullptr, false, "Failed to fetch update manifest: 404", false},
      // Served as Latin-1: the byte 0xE9 alone is no UTF-8.
      {"not UTF-8", 200, QStringLiteral("{\"linux\": \"") + QChar(0xE9) + QStringLiteral("\"}"), true, nullptr, false,
       "Error checking for updates: ", false},
      {"not JSON", 200, "<html>", false, nullptr, false, "Error checking for updates: ", false},
      {"a list at the top", 200, "[1, 2]", false, nullptr, false, "Error checking for updates: ", false},
      {"no linux", 200, "{\"windows\": {}}", false, nullptr, false, "No update info for platform: linux", false},
      // The macOS build is no update for this program.
      {"only macos", 200, "{\"macos\": {\"version\": \"99.0.0\", \"downloadUrl\": \"https://meet.korvel.ru/d.dmg\"}}",
       false, nullptr, false, "No update info for platform: linux", false},
      {"linux null", 200, "{\"linux\": null}", false, nullptr, false, "No update info for platform: linux", false},
      {"a list at linux", 200, "{\"linux\": []}", false, nullptr, false, "Error checking for updates: ", false},
      {"no downloadUrl", 200, manifest(noUrl), false, nullptr, false, "Error checking for updates: ", false},
      {"version a number", 200, manifest(numberVersion), false, nullptr, false, "Error checking for updates: ", false},
      {"isRequired a string", 200, manifest(stringRequired), false, nullptr, false, "Error checking for updates: ",
       false},
      {"skipped", 200, manifest(kNewer), false, "9.0.0", false, "User skipped version: 9.0.0", false},
      {"skipped but required", 200, manifest(required), false, "9.0.0", true, "Update available: ", true},
      // Beside a newer macOS build: the linux entry is the one offered.
      {"newer", 200, manifest(kNewer), false, nullptr, true, "Update available: ", true},
      {"equal", 200, manifest(equal), false, nullptr, false, "App is up to date: ", true},
      {"suffixed", 200, manifest(suffixed), false, nullptr, false, "App is up to date: ", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(preferences->filePath());
    if (c.skipped) [](auto p, QString v) -> QCoro::Task<void> { const QString key("skip_version");
      co_await p->setString(key, v);
    }(preferences, c.skipped);
    serve(c.status, c.body, "normal", c.latin1);
    log.clear();
    const auto offered = check();
    EXPECT_EQ(offered.has_value(), c.offered);
    if (offered) {
      EXPECT_EQ(offered->version, "9.0.0") << "the linux entry, not the macOS build";
    }
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith(QString::fromUtf8(c.line))) << log.join('\n').toStdString();
    if (QString(c.name) == "not UTF-8") {
      EXPECT_TRUE(log.last().contains("UTF-8")) << log.last().toStdString();
    }
    EXPECT_EQ(saved(), c.savesTime);
  }
  EXPECT_TRUE(log.contains(QStringLiteral("App is up to date: ") + korvel::config::kVersion));
}

TEST_F(UpdateCheck, ABodyOverOneMebibyteIsAFailureAndNotRead) {
  serve(200, manifest(kNewer), "padded");
  log.clear();
  EXPECT_FALSE(check().has_value());
  ASSERT_FALSE(log.isEmpty());
  EXPECT_TRUE(log.last().startsWith("Error checking for updates: ")) << log.last().toStdString();
  EXPECT_TRUE(log.last().contains("limit of 1048576 bytes")) << log.last().toStdString();
  EXPECT_FALSE(saved());
}

TEST_F(UpdateCheck, AResponseCutOffBeforeItsLengthIsAFailure) {
  // The manifest itself is whole and would parse; the connection closes early.
  serve(200, manifest(kNewer), "cut");
  log.clear();
  EXPECT_FALSE(check().has_value());
  ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString();
  EXPECT_TRUE(log.first().startsWith("Error checking for updates: ")) << log.first().toStdString();
  EXPECT_FALSE(saved());
}

TEST_F(UpdateCheck, ASlowServerIsGivenUpAfterTenSecondsWithoutBlocking) {
  for (const char* mode : {"stall", "trickle"}) {
    SCOPED_TRACE(mode);
    serve(200, manifest(kNewer), mode);
    log.clear();
    QElapsedTimer elapsed;
    elapsed.start();
    int ticks = 0;
    EXPECT_FALSE(check(&ticks).has_value());
    EXPECT_GE(elapsed.elapsed(), 9500);
    EXPECT_GT(ticks, 50) << "the event loop kept turning while the check waited";
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith("Error checking for updates: ")) << log.first().toStdString();
    EXPECT_FALSE(saved());
  }
}

TEST_F(UpdateCheck, ARefusedConnectionIsAnError) {
  class Nowhere : public QNetworkAccessManager {
   protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) override {
      QNetworkRequest request(original);
      QUrl url = request.url();
      url.setHost("127.0.0.1");
      url.setPort(1);  // nothing listens there
      request.setUrl(url);
      return QNetworkAccessManager::createRequest(op, request, data);
    }
  };
  engine.publish<plugins::HttpClient>(std::make_shared<plugins::NetworkHttpClient>(std::make_unique<Nowhere>()));
  EXPECT_FALSE(check().has_value());
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log.first().startsWith("Error checking for updates: "));
  EXPECT_FALSE(saved());
}

}  // namespace
