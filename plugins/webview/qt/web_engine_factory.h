#pragma once
// The web view plug-in: one persistent, named profile and the views made with it.

#include "plugins/webview/qt/page_notification_presenter.h"
#include "plugins/webview/web_view.h"
#include "plugins/webview/web_view_desktop.h"

#include <QWebEngineProfile>

#include <memory>

namespace plugins::qt {

class WebEngineFactory : public WebViewFactory {
 public:
  // `desktop` presents the page's notifications and raises the window.
  WebEngineFactory(std::function<void(const QString&)> log, WebViewDesktop desktop = {});
  ~WebEngineFactory() override;
  QWidget* create(const QUrl& initialUrl, const WebViewSettings& settings, WebViewEvents events,
                  QWidget* parent) override;
  QWebEngineProfile* profile() const { return profile_.get(); }

 private:
  std::function<void(const QString&)> log_;
  WebViewDesktop desktop_;
  std::unique_ptr<PageNotificationPresenter> notifications_;
  std::unique_ptr<QWebEngineProfile> profile_;
};

}  // namespace plugins::qt
