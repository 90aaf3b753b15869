/*
 * Paints the screen's background, then creates its state, starts the state's activities and builds
 * the layers; the destructor disposes of the state before the member is destroyed.
 */
#include "app/webview_screen.h"

#include "app/theme.h"
#include "app/webview_screen_state.h"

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

}  // namespace app
