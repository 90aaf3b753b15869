#include "app/webview_screen_state.h"

#include "app/app_context.h"
#include "app/loading_overlay.h"

#include <QStackedLayout>

namespace app {

WebViewScreenState::WebViewScreenState(QWidget* screen) : screen_(screen) {
  auto* layers = new QStackedLayout(screen);
  layers->setStackingMode(QStackedLayout::StackAll);
  layers->setContentsMargins(0, 0, 0, 0);
}

WebViewScreenState::~WebViewScreenState() { liveness_.end(); }

void WebViewScreenState::initState() {
  // Each activity runs until it first waits; then the next one starts.
  hostMessages_._initDeepLinks();
  services_._requestPermissions();
  if (AppContext::current().firebaseReady) services_._initPushNotifications();
  services_._checkForUpdates();
}

void WebViewScreenState::build() {
  ++buildCount_;
  auto* layers = static_cast<QStackedLayout*>(screen_->layout());
  // The page is created once and keeps its identity; a build only adds or
  // removes the overlay on top of it.
  if (!webView_) {
    webView_ = page_._buildWebView(screen_);
    layers->addWidget(webView_);
  }
  if (fields_.isLoading) {
    if (!overlay_) {
      overlay_ = _buildLoadingIndicator();
      layers->addWidget(overlay_);
    }
    overlay_->setProgress(fields_.progress);
    overlay_->show();
    overlay_->raise();
  } else if (overlay_) {
    overlay_->hide();
  }
}

void WebViewScreenState::setState(const std::function<void(ScreenFields&)>& change) {
  if (change) change(fields_);
  if (liveness_.alive()) build();
}

void WebViewScreenState::dispose() {
  if (!liveness_.alive()) return;
  liveness_.end();
  hostMessages_.detach();
}

LoadingOverlay* WebViewScreenState::_buildLoadingIndicator() { return new LoadingOverlay(screen_); }

}  // namespace app
