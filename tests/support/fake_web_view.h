#pragma once
// A web view for logic tests: records loads and scripts, and reports its
// creation when the test says so.

#include "plugins/webview/web_view.h"

#include <QWidget>

namespace testing_support {

class FakeWebViewController : public plugins::WebViewController {
 public:
  void loadUrl(const QUrl& url) override { loads.append(url); }
  void reload() override { loads.append(loads.isEmpty() ? QUrl() : loads.last()); }
  QCoro::Task<void> evaluateJavascript(const QString& source) override {
    scripts.append(source);
    co_return;
  }
  void addJavaScriptHandler(const QString& name, JavaScriptHandler handler) override {
    handlerNames.append(name);
    handlers[name] = std::move(handler);
  }
  void stopDisplayCapture() override { ++displayCaptureStops; }
  QList<QUrl> loads;
  QStringList scripts;
  int displayCaptureStops = 0;
  QStringList handlerNames;
  std::map<QString, JavaScriptHandler> handlers;
};

class FakeWebViewFactory : public plugins::WebViewFactory {
 public:
  // When false, the view reports its creation only when create() is called on it.
  bool createAtOnce = true;

  QWidget* create(const QUrl& initialUrl, const plugins::WebViewSettings& s, plugins::WebViewEvents e,
                  QWidget* parent) override {
    this->initialUrl = initialUrl;
    settings = s;
    events = std::move(e);
    if (createAtOnce) reportCreated();
    return new QWidget(parent);
  }
  void reportCreated() {
    if (events.onWebViewCreated) events.onWebViewCreated(&controller);
    if (controller.loads.isEmpty()) controller.loads.append(initialUrl);
  }

  QUrl initialUrl;
  plugins::WebViewSettings settings;
  plugins::WebViewEvents events;
  FakeWebViewController controller;
};

}  // namespace testing_support
