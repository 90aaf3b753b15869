#pragma once
// The way the frames of a shared screen reach the page that shares it: the
// korvel-screen: scheme, answered inside the program (no socket or port that
// another process could open). A share adds a feed under a secret that only
// the page's own main-frame script is given; a request is answered only for
// that secret, from that page's origin (screen_frames::readRequest). The
// page asks for one frame at a time and gets the newest one: frames it is too
// slow for are never sent. A still screen sends no frames: the last one goes
// again each second, so a peer that joins later still sees it. Main thread.

#include "plugins/webview/qt/screen_frames.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlSchemeHandler>

#include <chrono>
#include <functional>
#include <optional>

class QWebEngineProfile;

namespace plugins::qt {

class ScreenFrameFeed;

class ScreenFrameScheme : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  // Before the first profile is made: the engine reads its schemes once.
  static void registerScheme();
  // The handler installed on `profile`, if any.
  static ScreenFrameScheme* of(QWebEngineProfile* profile);

  explicit ScreenFrameScheme(QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  friend class ScreenFrameFeed;
  QList<QPointer<ScreenFrameFeed>> feeds_;
};

class ScreenFrameFeed : public QObject {
  Q_OBJECT
 public:
  // Given the sequence number of the frame the page has (0: none).
  using TakeFrame = std::function<std::optional<QByteArray>(quint32 after)>;
  // Frames for the document of `origin`, taken from `take` when the page
  // asks; where none comes for kRepeatAfter, `repeat` gives the last one again.
  ScreenFrameFeed(ScreenFrameScheme* scheme, QUrl origin, TakeFrame take, TakeFrame repeat, QObject* parent = nullptr);
  static constexpr std::chrono::milliseconds kRepeatAfter{1000};
  ~ScreenFrameFeed() override;

  // The address the page's script reads frames from (its secret in it).
  QUrl address() const { return screen_frames::frameAddress(secret_); }
  // A frame waits: the page's request, if one waits, gets it.
  void frameReady();
  // The share ended: the waiting request and every later one get the end.
  void end();

 private:
  friend class ScreenFrameScheme;
  bool owns(const QString& secret) const { return screen_frames::sameSecret(secret, secret_); }
  const QUrl& origin() const { return origin_; }
  void serve(QWebEngineUrlRequestJob* job, quint32 after);

  QPointer<ScreenFrameScheme> scheme_;
  QUrl origin_;
  QString secret_;
  TakeFrame take_;
  TakeFrame repeat_;
  QPointer<QWebEngineUrlRequestJob> waiting_;
  quint32 waitingAfter_ = 0;
  QTimer repeatTimer_;
  bool ended_ = false;
};

}  // namespace plugins::qt
