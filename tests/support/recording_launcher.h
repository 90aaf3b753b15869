#pragma once
// A URL launcher that records what it is asked to open and can refuse.

#include "plugins/url_launcher/url_launcher.h"

#include <QList>

namespace testing_support {

class RecordingLauncher : public plugins::UrlLauncher {
 public:
  QCoro::Task<bool> canLaunch(QUrl url) const override { co_return handles(url); }
  QCoro::Task<bool> launch(const QUrl& url) override {
    launched.append(url);
    co_return handles(url);
  }
  bool handles(const QUrl& url) const { return handledSchemes.contains(url.scheme()); }
  void showInFileManager(const QString& path) override { shownInFileManager.append(path); }
  QStringList shownInFileManager;
  QStringList handledSchemes{QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto"),
                             QStringLiteral("tel"), QStringLiteral("korvelmeet")};
  QList<QUrl> launched;
};

}  // namespace testing_support
