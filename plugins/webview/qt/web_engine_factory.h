#pragma once
// The web view plug-in: one persistent, named profile and the views made with it.

#include "plugins/webview/web_view.h"

#include <QWebEngineProfile>

#include <memory>

namespace plugins::qt {

class WebEngineFactory : public WebViewFactory {
 public:
  explicit WebEngineFactory(std::function<void(const QString&)> log);
  ~WebEngineFactory() override;
  QWidget* create(const QUrl& initialUrl, const WebViewSettings& settings, WebViewEvents events,
                  QWidget* parent) override;
  QWebEngineProfile* profile() const { return profile_.get(); }

 private:
  std::function<void(const QString&)> log_;
  std::unique_ptr<QWebEngineProfile> profile_;
};

}  // namespace plugins::qt
