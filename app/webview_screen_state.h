#pragma once
// The meeting screen's state: the four fields the screen is built from, its
// life cycle, and the parts that do the work, one concern each:
//   EmbeddedPage  - the web view, its settings and what happens at each page event
//   PageBridge    - the page's handlers and the scripts run in the page
//   HostMessages  - the UI end of the host channel, and deep links
//   ScreenServices - permissions, the update check and push start-up
// The parts reach each other and the fields through this class.

#include "app/embedded_page.h"
#include "app/host_messages.h"
#include "app/liveness.h"
#include "app/page_bridge.h"
#include "app/screen_services.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace plugins {
class WebViewController;
}

namespace app {

class LoadingOverlay;

// What a build reads.
struct ScreenFields {
  plugins::WebViewController* webViewController = nullptr;
  bool isLoading = true;
  double progress = 0;
  std::optional<QString> pendingUrl;
};

class WebViewScreenState : public QObject {
  Q_OBJECT
 public:
  explicit WebViewScreenState(QWidget* screen);
  ~WebViewScreenState() override;

  // Life cycle, as the toolkit would run it.
  void initState();
  void build();
  void dispose();

  const ScreenFields& fields() const { return fields_; }
  // Changes fields the build does not depend on (the controller, the pending link).
  ScreenFields& fields() { return fields_; }
  // Applies a change of the fields the build reads, then builds again.
  void setState(const std::function<void(ScreenFields&)>& change);

  Liveness::Token liveness() const { return liveness_.token(); }
  QWidget* screen() const { return screen_; }

  EmbeddedPage& page() { return page_; }
  PageBridge& bridge() { return bridge_; }
  HostMessages& hostMessages() { return hostMessages_; }

  // Fronts for what the rest of the program calls by these names.
  plugins::WebViewEvents pageEvents() { return page_.events(); }
  void notificationTap(const QCborMap& data) { bridge_.notificationTap(data); }
  void _handleDeepLink(const QUrl& uri) { hostMessages_._handleDeepLink(uri); }

  // For tests: how many times the screen was built, and its layers.
  int buildCount() const { return buildCount_; }
  QWidget* webViewWidget() const { return webView_; }
  LoadingOverlay* overlay() const { return overlay_; }

 private:
  LoadingOverlay* _buildLoadingIndicator();
  void showPageUnlessCovered();
  void focusOverlay();
  void giveFocusBack();

  QPointer<QWidget> screen_;
  ScreenFields fields_;
  Liveness liveness_;
  EmbeddedPage page_{*this};
  PageBridge bridge_{*this};
  HostMessages hostMessages_{*this};
  ScreenServices services_{*this};
  QWidget* webView_ = nullptr;
  LoadingOverlay* overlay_ = nullptr;
  // Where the focus was when the overlay took it (the page's, or none).
  QPointer<QWidget> focusBeforeOverlay_;
  int buildCount_ = 0;
};

}  // namespace app
