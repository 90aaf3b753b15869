#pragma once
// How many of the page's notifications reached the desktop while the window
// was not the active one: a count on the launcher (docks and panels that show
// one) and a badge on the tray's microphone. It clears when the window
// becomes active. Main thread only.

#include "host/tray_microphone.h"
#include "platform/application.h"

namespace host {

class UnreadCount {
 public:
  UnreadCount(platform::Application& application, TrayMicrophone& tray);

  // A page notification was shown; `windowActive`: the person is looking at the page.
  void notificationShown(bool windowActive);
  void windowActivated();
  qint64 count() const { return count_; }

 private:
  void showCount();

  platform::Application& application_;
  TrayMicrophone& tray_;
  qint64 count_ = 0;
};

}  // namespace host
