#pragma once
// Notices: message bars at the bottom of the application frame.

#include <QString>

#include <chrono>
#include <functional>

class QWidget;

namespace app {

struct NoticeOptions {
  QString actionLabel;  // empty: no action
  bool persist = false;  // stays after its display time until dismissed
  bool error = false;    // red background
  std::chrono::milliseconds displayTime = std::chrono::seconds(4);
  std::function<void()> onAction;  // runs when the action is pressed
};

// Shows a notice over the frame that holds `context`.
QWidget* showNotice(QWidget* context, const QString& text, const NoticeOptions& options = {});

}  // namespace app
