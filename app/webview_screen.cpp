#include "app/webview_screen.h"

#include "app/app_context.h"
#include "app/log.h"
#include "app/theme.h"
#include "app/webview_screen_state.h"
#include "korvel/config.h"
#include "plugins/permissions/permission_service.h"

#include <QStackedLayout>

#include <stdexcept>

namespace app {

WebViewScreen::WebViewScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("webViewScreen"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, theme::kScreenBackground);
  setPalette(pal);
  state_ = std::make_unique<WebViewScreenState>(this);
  state_->initState();
  state_->build();
}

WebViewScreen::~WebViewScreen() { state_->dispose(); }

WebViewScreenState::WebViewScreenState(QWidget* screen) : screen_(screen) {
  auto* layers = new QStackedLayout(screen);
  layers->setStackingMode(QStackedLayout::StackAll);
  layers->setContentsMargins(0, 0, 0, 0);
}

WebViewScreenState::~WebViewScreenState() { *alive_ = false; }

void WebViewScreenState::initState() {
  // Each activity runs until it first waits; then the next one starts.
  _initDeepLinks();
  _requestPermissions();
  if (AppContext::current().firebaseReady) _initPushNotifications();
  _checkForUpdates();
}

void WebViewScreenState::build() {
  ++buildCount_;
  auto* layers = static_cast<QStackedLayout*>(screen_->layout());
  // The page is created once and keeps its identity; a build only adds or
  // removes the overlay on top of it.
  if (!webView_) {
    webView_ = _buildWebView();
    layers->addWidget(webView_);
  }
  if (_isLoading) {
    if (!overlay_) {
      overlay_ = _buildLoadingIndicator();
      layers->addWidget(overlay_);
    }
    overlay_->setProgress(_progress);
    overlay_->show();
    overlay_->raise();
  } else if (overlay_) {
    overlay_->hide();
  }
}

void WebViewScreenState::setState(const std::function<void()>& change) {
  if (change) change();
  if (*alive_) build();
}

void WebViewScreenState::dispose() {
  if (!*alive_) return;
  *alive_ = false;
  // Leaves the host channel without a handler on the UI side.
  if (hostChannel_) hostChannel_->setMethodCallHandler({});
}

LoadingOverlay* WebViewScreenState::_buildLoadingIndicator() { return new LoadingOverlay(screen_); }

engine::MethodChannel& WebViewScreenState::hostChannel() {
  if (!hostChannel_)
    hostChannel_ = std::make_unique<engine::MethodChannel>(AppContext::current().engine->messenger(),
                                                          QString::fromLatin1(korvel::config::kHostChannelName));
  return *hostChannel_;
}

QCoro::Task<void> WebViewScreenState::_requestPermissions() {
  const auto alive = alive_;
  try {
    auto permissions = AppContext::current().engine->plugin<plugins::PermissionService>();
    if (!permissions) throw std::runtime_error("no run-time permission service is registered");
    co_await permissions->request(plugins::PermissionService::Permission::Camera);
    co_await permissions->request(plugins::PermissionService::Permission::Microphone);
    if (*alive) setState({});
  } catch (const std::exception& error) {
    debugLog(QStringLiteral("Ошибка запроса разрешений: ") + QString::fromUtf8(error.what()));
    if (*alive) setState({});
  }
}

}  // namespace app
