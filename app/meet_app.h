#pragma once
// The application root: a dark frame titled "Korvel Meet" around the only
// screen. Dialogs and notices are drawn as layers of this frame.

#include <QWidget>

namespace app {

class WebViewScreen;

class MeetApp : public QWidget {
  Q_OBJECT
 public:
  static constexpr char kTitle[] = "Korvel Meet";

  explicit MeetApp(QWidget* parent = nullptr);
  WebViewScreen* home() const { return home_; }

 private:
  WebViewScreen* home_;
};

}  // namespace app
