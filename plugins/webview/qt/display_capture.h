#pragma once
// The page's capture of the screen or a window: nothing is captured until the
// person chooses what to show, the program hears when the capture starts and
// ends, and can end it. Qt 6.4 asks only for leave to capture the whole
// desktop (a permission answered later); Qt >= 6.7 first asks which screen or
// window (desktopMediaRequested), then for the permission. The engine
// captures through X11 only: in a Wayland session (the program on Xwayland
// too) the page's getDisplayMedia is answered by the program instead, through
// the desktop's ScreenCast portal (portal_screen_share.h), and a desktop
// without that portal has a request refused at once. Main thread only.

#include "plugins/webview/qt/portal_screen_share.h"
#include "plugins/webview/web_view.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class QWebEnginePage;

namespace plugins::qt {

class DisplayCapture : public QObject {
  Q_OBJECT
 public:
  // `mayAsk` says whether the page at an origin may ask at all.
  DisplayCapture(QWebEnginePage* page, WebViewEvents& events, std::function<bool(const QUrl& origin)> mayAsk);
  ~DisplayCapture() override;

  // The engine asks leave to capture for `origin` (its origin already allowed to ask).
  void askPermission(const QUrl& origin, std::function<void(bool granted)> answer);
  // Ends the page's capture (the script's stop, in the document shown).
  void stop();
  // The document reported how many of its captured tracks still run.
  void pageReported(int liveTracks);

  // The page asks (through the bridge) to share the screen through the
  // desktop's portal, with its constraints: {width, height, frameRate}. The
  // answer goes to the page's script under the same `id`.
  void portalAsked(int id, const QJsonObject& constraints);

  // The bridge handlers the tracking script reports and asks through, and the
  // script itself (installed at document creation, main frame). With
  // `throughPortal` the script answers getDisplayMedia with the frames the
  // program reads from the desktop's portal.
  static constexpr char kReportHandler[] = "korvelDisplayCapture";
  static constexpr char kPortalHandler[] = "korvelScreenCast";
  static QString trackingScript(bool throughPortal);

  // Whether the engine's own capture works in this session (X11, not Wayland).
  static bool engineCanCapture();

 private:
  class Request;
  void ask(std::shared_ptr<Request> request);
  bool isAsking() const;
  void withdrawPending();
  void setCapturing(bool capturing);
  void countLiveTracks();
  void endPortalShare(const QString& reason);
  void answerPage(const QJsonObject& answer);
  QString parentWindow() const;

  QWebEnginePage* page_;
  WebViewEvents& events_;
  std::function<bool(const QUrl&)> mayAsk_;
  // The request the person has not answered yet.
  std::weak_ptr<Request> pending_;
  // Qt >= 6.7: the person chose a source; the permission that follows is granted.
  bool sourceChosen_ = false;
  bool capturing_ = false;
  // Under Wayland: the share the page asked for, from its question to its end.
  std::unique_ptr<PortalScreenShare> portalShare_;
};

}  // namespace plugins::qt
