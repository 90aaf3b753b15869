#pragma once
// The main window: puts the engine's view controller into itself, takes its
// dark look, sizes itself to 85 % of the main screen's visible area, centred,
// and registers the platform plug-ins.

#include "engine/engine_view_controller.h"
#include "host/page_desktop.h"
#include "platform/application.h"

#include <memory>

namespace host {

class MainWindow {
 public:
  MainWindow(platform::Application& application, QString uiLibraryPath,
                    engine::EngineViewController::LogFunction log);
  ~MainWindow();

  // Runs once, right after the window was created and before launching ends.
  void setUp(PageEvents pageEvents = {});

  platform::Window& window() { return *window_; }
  // Null before setUp.
  engine::EngineViewController* engineController() const { return engineController_.get(); }

  // The frame for a visible area: 85 % in each dimension, centred, unrounded.
  static platform::Rect frameFor(const platform::Rect& visibleFrame);

 private:
  platform::Application& application_;
  platform::Window* window_;
  QString uiLibraryPath_;
  engine::EngineViewController::LogFunction log_;
  std::unique_ptr<engine::EngineViewController> engineController_;
};

}  // namespace host
