#pragma once
// The update dialog: a modal layer of the application frame over the meeting
// screen, lying over a barrier. A click on the barrier or Escape closes it
// unless the update is required.

#include "app/services/update_service.h"

#include "app/widgets/modal_dialog.h"

#include <QCoro/QCoroTask>

class QPushButton;

namespace app {

class UpdateDialog : public ModalDialog {
  Q_OBJECT
 public:
  // Opens the dialog over the frame that holds `context`; null when there is none.
  static UpdateDialog* show(QWidget* context, const UpdateInfo& info);

  const UpdateInfo& info() const { return info_; }
  QCoro::Task<void> _downloadUpdate();
  void close() { closeLayer(); }

 protected:
  // Enter where no button has the focus downloads.
  void pressDefault() override;

 private:
  UpdateDialog(const UpdateInfo& info, MeetApp* frame);
  void build();

  UpdateInfo info_;
  QPushButton* download_ = nullptr;
};

}  // namespace app
