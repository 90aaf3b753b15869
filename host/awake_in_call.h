#pragma once
// Keeps the screen awake during a call: while the page plays sound or its
// microphone is open (as the page last reported it), the desktop is asked not
// to blank or lock the screen; one line each way. Main thread only.

#include "platform/application.h"
#include "platform/system_log.h"

#include <memory>

namespace host {

class AwakeInCall : public std::enable_shared_from_this<AwakeInCall> {
 public:
  AwakeInCall(platform::Application& application, platform::SystemLog& log);

  void setMicOpen(bool open);
  void setPageAudible(bool audible);
  bool holding() const { return holding_; }

 private:
  void update();

  platform::Application& application_;
  platform::SystemLog& log_;
  bool micOpen_ = false;
  bool audible_ = false;
  bool holding_ = false;  // asked for, answered or not
  bool granted_ = false;  // the desktop said yes
};

}  // namespace host
