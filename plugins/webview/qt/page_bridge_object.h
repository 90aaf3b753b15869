#pragma once
// The page side of the script bridge over QWebChannel: the object the page's
// window.flutter_inappwebview.callHandler reaches, and the script that
// defines that function before any page script runs.

#include "plugins/webview/web_view.h"

#include <QObject>
#include <QVariant>

#include <map>

class QWebEnginePage;

namespace plugins::qt {

class PageBridgeObject : public QObject {
  Q_OBJECT
 public:
  using Log = std::function<void(const QString&)>;
  PageBridgeObject(QWebEnginePage* page, std::function<bool(const QUrl&)> allowed, Log log);

  void addHandler(const QString& name, WebViewController::JavaScriptHandler handler);

  // Called by the page. The answer is {ok: true, value} or {ok: false, error};
  // the page-side script turns it into the Promise's result or rejection.
  Q_INVOKABLE QVariantMap callHandler(const QString& name, const QVariantList& arguments);

 private:
  QWebEnginePage* page_;
  std::function<bool(const QUrl&)> allowed_;
  Log log_;
  std::map<QString, WebViewController::JavaScriptHandler> handlers_;
};

// The script installed at document creation in every page's main world.
QString pageBridgeScript();

}  // namespace plugins::qt
