#pragma once
// A share of the screen under Wayland, from the page's ask to its end: the
// desktop's portal asks the person (screen_cast_portal.h), PipeWire sends the
// frames (pipewire_screen_stream.h), and the page's script fetches them
// (screen_frame_scheme.h). Ends once: stop(), or the desktop's or the
// stream's own end (ended). After the end nothing of it is left: no portal
// session, no PipeWire stream, no frame sent. Main thread.

#include "plugins/webview/qt/pipewire_screen_stream.h"
#include "plugins/webview/qt/screen_cast_portal.h"
#include "plugins/webview/qt/screen_frame_scheme.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>
#include <variant>

namespace plugins::qt {

class PortalScreenShare : public QObject {
  Q_OBJECT
 public:
  struct Asked {
    QSize limit;                  // the page's width and height; 0: none
    double framesPerSecond = 30;  // the page's frameRate
  };
  struct Started {
    QUrl frames;  // where the page's script reads the frames
    QSize size;
    double framesPerSecond = 30;
    bool window = false;
  };
  using Failure = ScreenCastPortal::Failure;
  using Done = std::function<void(const std::variant<Started, Failure>&)>;

  // Frames go to the document of `origin` only, through `scheme`.
  PortalScreenShare(ScreenFrameScheme* scheme, QUrl origin, Asked asked, QObject* parent = nullptr);
  ~PortalScreenShare() override;

  void start(const QString& parentWindow, Done done);
  // Whether the person has not answered the desktop's chooser yet.
  bool asking() const { return asking_; }
  bool running() const { return running_; }
  // Ends the share (the question too, if still open). No `ended` follows.
  void stop();

 signals:
  // The desktop's chooser asks the person.
  void chooserShown();
  // The share ended on its own: the desktop closed it, the stream went.
  void ended(const QString& reason);

 private:
  void chosen(const ScreenCastPortal::Chosen& chosen);
  void endOnItsOwn(const QString& reason);

  QPointer<ScreenFrameScheme> scheme_;
  QUrl origin_;
  Asked asked_;
  Done done_;
  std::unique_ptr<ScreenCastPortal> portal_;
  std::unique_ptr<PipeWireScreenStream> stream_;
  std::unique_ptr<ScreenFrameFeed> feed_;
  bool asking_ = false;
  bool running_ = false;
};

}  // namespace plugins::qt
