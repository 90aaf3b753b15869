#pragma once
// The dialog that asks the person before the page may capture the screen or
// a window: a modal layer of the application frame, as the update dialog. It
// lists what the engine offers (each screen and window, with a thumbnail
// where there is one) or, where the engine offers no choice, says that the
// whole screen will be shown. Whatever closes it without a choice (Cancel,
// Escape, a click outside) refuses the request; a request withdrawn by the
// page closes it. Arrows, Enter and Escape do all of it.

#include "app/widgets/modal_dialog.h"
#include "plugins/webview/web_view.h"

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace app {

class ScreenShareDialog : public ModalDialog {
  Q_OBJECT
 public:
  // Opens the dialog over the frame that holds `context`, bringing its window
  // forward; null when there is no frame (the request is then refused).
  static ScreenShareDialog* show(QWidget* context, std::shared_ptr<plugins::DisplayCaptureRequest> request);

  // Closes the dialog; a request still unanswered is refused.
  void close();

 protected:
  // Enter where no button has the focus shows what is chosen.
  void pressDefault() override { share(); }

 private:
  ScreenShareDialog(std::shared_ptr<plugins::DisplayCaptureRequest> request, MeetApp* frame);
  void build();
  void fillSources();
  void share();

  std::shared_ptr<plugins::DisplayCaptureRequest> request_;
  QListWidget* sources_ = nullptr;  // none where the whole desktop is the one thing to show
  QPushButton* shareButton_ = nullptr;
  bool answered_ = false;
};

}  // namespace app
