#pragma once
// The embedded web view over QtWebEngine, and its controller.

#include "plugins/webview/qt/download_saver.h"
#include "plugins/webview/qt/first_show_memory.h"
#include "plugins/webview/qt/meeting_web_page.h"
#include "plugins/webview/qt/page_bridge_object.h"

#include <QPointer>
#include <QWebEngineView>

#include <coroutine>
#include <memory>
#include <vector>

class QWebChannel;

namespace plugins::qt {

// A script evaluation the page has not answered yet.
struct PendingScript {
  bool answered = false;
  bool suspended = false;
  std::coroutine_handle<> waiting;
  // Resumes the waiting coroutine once, whoever comes first: the page's answer or the renderer's end.
  void finish();
};

class WebEngineView : public QWebEngineView, public WebViewController {
  Q_OBJECT
 public:
  WebEngineView(QWebEngineProfile* profile, const WebViewSettings& settings, WebViewEvents events,
                std::function<void(const QString&)> log, QWidget* parent);
  ~WebEngineView() override;

  // Creates the page's controller report, then loads the initial request
  // unless the report already asked for another load.
  void start(const QUrl& initialUrl);

  void loadUrl(const QUrl& url) override;
  void reload() override;
  QCoro::Task<void> evaluateJavascript(const QString& source) override;
  void addJavaScriptHandler(const QString& name, JavaScriptHandler handler) override;
  void stopDisplayCapture() override;
  void setVisible(bool visible) override;

  // Memory for the first showing (first_show_memory.h), given back to the
  // heap as the first load ends, or after a while if it never does.
  void holdFirstShowMemory(std::unique_ptr<FirstShowMemory> memory);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addDocumentScript(const QString& name, const QString& source, bool subFrames);
  void watchWindow();
  void followWindow();
  void fitHiddenPage();
  void openDevTools();
  void endWaitingScripts();

  WebViewEvents events_;
  MeetingWebPage* page_;
  PageBridgeObject* bridge_;
  QWebChannel* channel_;
  DownloadSaver* downloads_;
  QPointer<QWebEngineView> devTools_;
  // The view's ancestors up to its window, watched for a new parent (the
  // window may change) and, the window, for showing and hiding.
  std::vector<QPointer<QWidget>> watchedAncestors_;
  std::unique_ptr<FirstShowMemory> firstShowMemory_;
  bool loadRequested_ = false;
  std::vector<std::weak_ptr<PendingScript>> pendingScripts_;
};

}  // namespace plugins::qt
