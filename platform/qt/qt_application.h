#pragma once
// The application object over QApplication.

#include "platform/application.h"

#include <QObject>

#include <memory>
#include <vector>

namespace platform::qt {

class QtWindow;

class QtApplication : public QObject, public Application {
  Q_OBJECT
 public:
  // QApplication must exist already.
  QtApplication();
  ~QtApplication() override;

  Window* createWindow() override;
  std::vector<Window*> windows() const override;
  std::optional<Rect> mainScreenVisibleFrame() const override;
  void setDarkAppearance() override;
  void activateIgnoringOtherApps() override;
  void setDelegate(ApplicationDelegate* delegate) override { delegate_ = delegate; }
  void terminate() override;
  void postToMainQueue(std::function<void()> task) override;
  StatusItem* createStatusItem() override;

  // SIGTERM and SIGINT end the program as closing its window does (the
  // session ends it this way at logout), so nothing is cut off mid-write.
  void terminateOnSignals();

 private:
  void windowClosed();

  ApplicationDelegate* delegate_ = nullptr;
  std::vector<QtWindow*> windows_;
  std::vector<std::unique_ptr<StatusItem>> statusItems_;
  bool terminating_ = false;
  class SignalPipe;
  std::unique_ptr<SignalPipe> signals_;
};

}  // namespace platform::qt
