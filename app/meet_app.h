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

  // The frame that holds a widget (a screen's context), or null.
  static MeetApp* of(QWidget* widget);
  // A layer over everything (a dialog's barrier); it is removed when deleted.
  void addModalLayer(QWidget* layer);
  // A notice at the bottom of the frame, above the screen and its dialogs.
  void addNotice(QWidget* notice);
  QWidget* noticeArea() const { return notices_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeNotices();
  WebViewScreen* home_;
  QWidget* notices_;
};

}  // namespace app
