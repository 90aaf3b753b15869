/*
 * Creates the window at construction and builds the rest in setUp: the engine's view goes in
 * first, then the look and frame, then the plug-ins. The page's events travel from setUp into the
 * web view plug-in through pageDesktop.
 */
#include "host/main_window.h"

#include "host/plugin_setup.h"

namespace host {

MainWindow::MainWindow(platform::Application& application, QString uiLibraryPath,
                                     engine::EngineViewController::LogFunction log)
    : application_(application),
      window_(application.createWindow()),
      uiLibraryPath_(std::move(uiLibraryPath)),
      log_(std::move(log)) {}

MainWindow::~MainWindow() {
  // The engine's view belongs to the window's content; the engine goes after it.
  window_->setContent(nullptr);
}

// A visible area of 1920 x 1080 at (0, 0) gives 1632 x 918 at (144, 81).
platform::Rect MainWindow::frameFor(const platform::Rect& v) {
  const double w = v.width * 0.85;
  const double h = v.height * 0.85;
  return {v.x + (v.width - w) * 0.5, v.y + (v.height - h) * 0.5, w, h};
}

void MainWindow::setUp(PageEvents pageEvents) {
  engineController_ = std::make_unique<engine::EngineViewController>(uiLibraryPath_, log_);
  window_->setContent(engineController_->view());
  window_->setMovableByWindowBackground(true);
  window_->setDarkAppearance();
  window_->setClearBackground();
  if (const auto visible = application_.mainScreenVisibleFrame()) window_->setFrame(frameFor(*visible), true);
  // The callbacks built here refer to the application and the window, so both must outlive them.
  registerPlugins(*engineController_, pageDesktop(application_, *window_, std::move(pageEvents)));
}

}  // namespace host
