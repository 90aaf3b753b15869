/*
 * Creates the window at construction and fills it in awakeFromNib: the engine's view becomes the
 * content, then look and frame are set, and the plug-ins are registered last, since they need both
 * the engine and the window. No engine controller exists before awakeFromNib.
 */
#include "host/main_flutter_window.h"

#include "host/register_generated_plugins.h"
#include "host/web_view_desktop.h"

namespace host {

MainFlutterWindow::MainFlutterWindow(platform::Application& application, QString uiLibraryPath,
                                     engine::EngineViewController::LogFunction log)
    : application_(application),
      window_(application.createWindow()),
      uiLibraryPath_(std::move(uiLibraryPath)),
      log_(std::move(log)) {}

MainFlutterWindow::~MainFlutterWindow() {
  // The engine's view belongs to the window's content; the engine goes after it.
  window_->setContent(nullptr);
}

// A visible area of 1000 x 800 at (0, 40) gives 850 x 680 at (75, 100).
platform::Rect MainFlutterWindow::frameFor(const platform::Rect& v) {
  const double w = v.width * 0.85;
  const double h = v.height * 0.85;
  return {v.x + (v.width - w) * 0.5, v.y + (v.height - h) * 0.5, w, h};
}

void MainFlutterWindow::awakeFromNib() {
  contentViewController_ = std::make_unique<engine::EngineViewController>(uiLibraryPath_, log_);
  window_->setContent(contentViewController_->view());
  window_->setTitlebarAppearsTransparent(true);
  window_->setMovableByWindowBackground(true);
  window_->setDarkAppearance();
  // With no main screen reported, the frame is left as createWindow made it.
  if (const auto visible = application_.mainScreenVisibleFrame()) window_->setFrame(frameFor(*visible), true);
  RegisterGeneratedPlugins(*contentViewController_, webViewDesktop(application_, *window_));
}

}  // namespace host
