#pragma once
// The URL launcher over the desktop's own opener (xdg-open through QDesktopServices).

#include "plugins/url_launcher/url_launcher.h"

namespace plugins {

class DesktopUrlLauncher : public UrlLauncher {
 public:
  QCoro::Task<bool> canLaunch(QUrl url) const override;
  void showInFileManager(const QString& path) override;
  QCoro::Task<bool> launch(const QUrl& url) override;
};

}  // namespace plugins
