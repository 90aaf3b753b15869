#pragma once
// The frames of a shared screen, read from the PipeWire node the desktop's
// ScreenCast portal named, over the connection the portal opened. PipeWire
// calls on a thread of its own; there each frame is packed for the page
// (screen_frames.h) and kept as the latest, replacing one the page has not
// taken yet, so at most one frame waits whatever the page's pace. The
// signals reach the main thread queued.

#include "plugins/webview/qt/screen_frames.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace plugins::qt {

class PipeWireScreenStream : public QObject {
  Q_OBJECT
 public:
  struct Options {
    QSize limit;                  // the page's largest width and height; 0: none
    double framesPerSecond = 30;  // the page's rate, at most
  };
  PipeWireScreenStream(Options options, QObject* parent = nullptr);
  ~PipeWireScreenStream() override;

  // Connects to `node` over `remoteFd` (duplicated; the caller keeps its own).
  // False, with `error` set, where PipeWire cannot even be asked.
  bool start(int remoteFd, quint32 node, QString* error);
  // Stops reading and lets the stream go; nothing of it stays in PipeWire.
  void stop();

  // The newest frame not taken yet, packed for the page. `after`: the
  // sequence number of the frame the page has (0: none); where that is the
  // one taken last, only what changed since is sent.
  std::optional<QByteArray> takeFrame(quint32 after = 0);
  // The frame taken last, again, stamped now: a still screen sends no new
  // frame, and a peer that joins later would otherwise see nothing.
  std::optional<QByteArray> repeatFrame(quint32 after = 0);
  // The size of the frames as the stream now sends them (after a window resize, the new one).
  QSize frameSize() const;

 signals:
  // A frame waits to be taken (said once until it is).
  void frameReady();
  // The stream ended on its own: the node went, the connection broke, an error.
  void ended(const QString& reason);

 private:
  struct PipeWire;
  friend struct PipeWire;
  void deliver(QByteArray packet, QSize size);
  void end(const QString& reason);

  Options options_;
  std::unique_ptr<PipeWire> pw_;
  mutable QMutex mutex_;
  std::optional<QByteArray> latest_;
  QByteArray latestChanges_;  // latest_ as what changed since lastTaken_, where that is smaller
  std::optional<QByteArray> lastTaken_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  QSize size_;
  std::atomic<bool> announced_{false};
  std::atomic<bool> ended_{false};
};

}  // namespace plugins::qt
