/*
 * Lets page script call named program handlers and receive the result through a Promise. The
 * page-side function queues calls until the web channel is up, then sends them to the invokable
 * method here, which checks the page's current address, looks up the handler and runs it. Refusals
 * and handler exceptions travel back as ordinary answers, which the script turns into rejections.
 * Handlers are looked up at call time, so one added later serves later calls.
 */
#include "plugins/webview/qt/page_bridge_object.h"

#include <QFile>
#include <QJsonDocument>
#include <QWebEnginePage>

namespace plugins::qt {

PageBridgeObject::PageBridgeObject(QWebEnginePage* page, std::function<bool(const QUrl&)> allowed, Log log)
    : QObject(page), page_(page), allowed_(std::move(allowed)), log_(std::move(log)) {}

void PageBridgeObject::addHandler(const QString& name, WebViewController::JavaScriptHandler handler) {
  // A second handler under the same name replaces the first.
  handlers_[name] = std::move(handler);
}

// The address is read anew at each call, so a navigation can change the verdict. With an empty
// allowed_ no page is refused.
QVariantMap PageBridgeObject::callHandler(const QString& name, const QVariantList& arguments) {
  const auto refuse = [](const QString& why) {
    return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
  };
  // Only the service's own pages may read the token or drive the tray icon.
  if (allowed_ && !allowed_(page_->url())) {
    // log_ is called unchecked, so an object given an allowed_ also needs a callable log.
    log_(QStringLiteral("Refused a page bridge call to ") + name + QStringLiteral(" from ") +
         page_->url().toString(QUrl::FullyEncoded));
    return refuse(QStringLiteral("the page bridge is not available on this page"));
  }
  const auto it = handlers_.find(name);
  if (it == handlers_.end()) return refuse(QStringLiteral("no handler named ") + name);
  try {
    // The handler runs to its end before the page is answered. A page's callHandler('add', 1, 2)
    // reaches the handler "add" as the array [1, 2].
    const QJsonValue result = it->second(QJsonArray::fromVariantList(arguments));
    // Wrapped in a variant map: a bare JSON value would reach the page as [].
    return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("value"), result.toVariant()}};
  } catch (const std::exception& error) {
    // The exception's text becomes the message of the page's Error.
    return refuse(QString::fromUtf8(error.what()));
  }
}

QString pageBridgeScript() {
  QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  channelScript.open(QIODevice::ReadOnly);
  // The library text comes first because connect() needs QWebChannel; the leading semicolon keeps
  // the two scripts apart. connect() looks for the transport at most 200 times, 10 ms apart, so
  // for about two seconds. bridge is set before the queue is emptied, so waiting calls go out in
  // the order they were made. Through JSON, an undefined argument becomes null: (1, undefined)
  // arrives as [1, null].
  return QString::fromUtf8(channelScript.readAll()) + QStringLiteral(R"JS(
;(function() {
  if (window.flutter_inappwebview) return;
  var queue = [];
  var bridge = null;
  // The document's own load event, told to the program as soon as both it has
  // been dispatched and the channel is up (korvelPageLoad): the engine's end
  // of the load may come much later. Registered before any page script, and
  // for the capturing phase, so that it is the first of the event's listeners.
  var loadReport = null;
  var loaded = false;
  function reportLoad() {
    if (!loaded || !loadReport) return;
    var report = loadReport;
    loadReport = null;
    report.documentLoaded(String(window.location.href));
  }
  window.addEventListener('load', function(event) {
    if (!event.isTrusted) return;
    loaded = true;
    reportLoad();
  }, true);
  function dispatch(item) {
    bridge.callHandler(item.name, item.args, function(answer) {
      if (answer && answer.ok) item.resolve(answer.value === undefined ? null : answer.value);
      else item.reject(new Error(answer ? answer.error : 'page bridge failure'));
    });
  }
  Object.defineProperty(window, 'flutter_inappwebview', {
    value: Object.freeze({
      callHandler: function(name) {
        var args = Array.prototype.slice.call(arguments, 1);
        // JSON values in: what cannot be written as JSON is not passed.
        args = JSON.parse(JSON.stringify(args));
        return new Promise(function(resolve, reject) {
          var item = {name: String(name), args: args, resolve: resolve, reject: reject};
          if (bridge) dispatch(item); else queue.push(item);
        });
      }
    }),
    writable: false, configurable: false
  });
  var attempts = 0;
  function connect() {
    if (!(window.qt && window.qt.webChannelTransport)) {
      if (++attempts < 200) setTimeout(connect, 10);
      return;
    }
    new QWebChannel(window.qt.webChannelTransport, function(channel) {
      bridge = channel.objects.korvelBridge;
      loadReport = channel.objects.korvelPageLoad || null;
      reportLoad();
      var waiting = queue; queue = [];
      waiting.forEach(dispatch);
      window.dispatchEvent(new Event('flutterInAppWebViewPlatformReady'));
    });
  }
  // The hand-shake with the program waits until the document is parsed, so
  // it never holds up the page's own loading; calls made before then wait.
  if (document.readyState !== 'loading') connect();
  else document.addEventListener('DOMContentLoaded', connect);
})();
)JS");
}

}  // namespace plugins::qt
