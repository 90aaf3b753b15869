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
    // Hidden under the overlay the page keeps the screen's size: it is drawn
    // at the size it will be shown at.
    QSizePolicy policy = webView_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    webView_->setSizePolicy(policy);
    layers->addWidget(webView_);
  }
  if (fields_.isLoading) {
    const bool created = !overlay_;
    if (created) {
      overlay_ = _buildLoadingIndicator();
      layers->addWidget(overlay_);
    }
    overlay_->setProgress(fields_.progress);
    const bool appearing = created || overlay_->isHidden();
    overlay_->show();
    overlay_->raise();
    if (appearing) focusOverlay();
  } else if (overlay_ && !overlay_->isHidden()) {
    QWidget* focused = screen_->window()->focusWidget();
    const bool overlayHadFocus = focused && (focused == overlay_ || overlay_->isAncestorOf(focused));
    // The load is over: a screen reader hears the bar reach its end before it
    // goes, also where the engine's last progress report comes after the
    // load's end (Qt 6.8 ends a load at its document's load event).
    overlay_->setProgress(1.0);
    overlay_->hide();
    showPageUnlessCovered();
    if (overlayHadFocus) giveFocusBack();
    return;
  }
  showPageUnlessCovered();
}

void WebViewScreenState::focusOverlay() {
  // The keyboard (and a screen reader) goes to the overlay while it covers
  // the page, unless something over the screen (a dialog) holds it.
  QWidget* focused = screen_->window()->focusWidget();
  if (focused && focused != webView_ && !webView_->isAncestorOf(focused)) return;
  focusBeforeOverlay_ = focused;
  overlay_->takeFocus();
}

void WebViewScreenState::giveFocusBack() {
  QWidget* back = focusBeforeOverlay_ ? focusBeforeOverlay_.data() : webView_;
  focusBeforeOverlay_.clear();
  back->setFocus(Qt::OtherFocusReason);
}

void WebViewScreenState::showPageUnlessCovered() {
  // The overlay is opaque, so the page's view under it is hidden rather than
  // drawn and covered: every repaint of the overlay would otherwise compose
  // the page into the window on the thread the browser runs on, and slow the
  // very load it shows (measured in bench/README.md). The web view plug-in
  // keeps the page itself drawn meanwhile, so it is there when the overlay
  // goes. The page's background is opaque for this: Qt 6.4 leaves a
  // transparent page that was hidden through its first load unpainted.
  const bool covered = overlay_ && overlay_->isVisibleTo(screen_);
  const bool wasShown = !webView_->isHidden();
  webView_->setVisible(!covered);
  // While hidden the page cannot hold the keyboard focus; it gets it when it
  // appears, unless another widget of the window has it.
  if (!covered && !wasShown && !webView_->window()->focusWidget()) webView_->setFocus();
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
