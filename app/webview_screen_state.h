#pragma once
// The meeting screen's state: the hub of the UI layer. It owns the page's
// controller reference and the pending deep link, starts the screen's four
// activities, and carries the embedded page's handlers, the page bridge and
// the host-message handling. Its members are spread over files by concern:
// webview_screen.cpp (life cycle, layout, permissions), embedded_page.cpp,
// page_bridge_members.cpp, host_messages.cpp, and the services' entry points.

#include "app/loading_indicator.h"
#include "engine/method_channel.h"
#include "plugins/webview/web_view.h"

#include <QCborMap>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

namespace app {

class WebViewScreenState : public QObject {
  Q_OBJECT
 public:
  explicit WebViewScreenState(QWidget* screen);
  ~WebViewScreenState() override;

  // Life cycle, as the toolkit would run it.
  void initState();
  void build();
  void dispose();
  // Applies a change of the fields the build reads, then builds again.
  void setState(const std::function<void()>& change);

  // Fields.
  plugins::WebViewController* _webViewController = nullptr;
  bool _isLoading = true;
  double _progress = 0;
  std::optional<QString> _pendingUrl;

  // Layout and permissions.
  QWidget* _buildWebView();
  LoadingOverlay* _buildLoadingIndicator();
  QCoro::Task<void> _requestPermissions();

  // The embedded page.
  bool isAllowedDomain(const QUrl& url) const;
  plugins::WebViewEvents pageEvents();

  // The page bridge.
  QJsonValue micStatusHandler(const QJsonArray& arguments);
  QJsonValue getFCMTokenHandler(const QJsonArray& arguments) const;
  QCoro::Task<void> _updateMicStatus(bool muted);
  QCoro::Task<void> _injectJitsiPermissionScript(plugins::WebViewController* controller);
  QCoro::Task<void> _injectFCMToken(std::optional<QString> token);
  QCoro::Task<void> _sendKeyToWebView();
  void notificationTap(const QCborMap& data);
  // Taps that came while a page was loading: its scripts did not exist yet,
  // so they are run after that load completes instead of being lost.
  QList<QCborMap> pendingTaps_;
  void runNotificationTapScript(const QCborMap& data);

  // Host messages and deep links.
  QCoro::Task<void> _initDeepLinks();
  void _initMacOSDeepLinks();
  QCoro::Task<void> handleHostMessage(engine::MethodCall call, engine::MethodChannel::Reply reply);
  void _handleDeepLink(const QUrl& uri);
  std::optional<QString> _convertDeepLinkToWebUrl(const QUrl& uri) const;

  // The services' entry points.
  QCoro::Task<void> _checkForUpdates();
  QCoro::Task<void> _initPushNotifications();

  // For tests: how many times the screen was built, and its layers.
  int buildCount() const { return buildCount_; }
  QWidget* webViewWidget() const { return webView_; }
  LoadingOverlay* overlay() const { return overlay_; }

 private:
  engine::MethodChannel& hostChannel();

  QPointer<QWidget> screen_;
  QWidget* webView_ = nullptr;
  LoadingOverlay* overlay_ = nullptr;
  int buildCount_ = 0;
  std::unique_ptr<engine::MethodChannel> hostChannel_;
  // Shared with the screen's running activities, which outlive a torn-down screen.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
