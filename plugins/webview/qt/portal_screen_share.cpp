/*
 * Joins a portal session, a PipeWire stream and a frame feed into one share. start() asks the
 * portal; its answer reaches chosen(), which starts the stream, ties the feed to it and reports
 * back. done_ is emptied before it is called, so the caller hears one result at most. asking_ and
 * running_ tell which phase is on, and endOnItsOwn() relies on them to report an end once.
 */
#include "plugins/webview/qt/portal_screen_share.h"

namespace plugins::qt {

PortalScreenShare::PortalScreenShare(ScreenFrameScheme* scheme, QUrl origin, Asked asked, QObject* parent)
    : QObject(parent), scheme_(scheme), origin_(std::move(origin)), asked_(asked) {}

PortalScreenShare::~PortalScreenShare() { stop(); }

void PortalScreenShare::start(const QString& parentWindow, Done done) {
  done_ = std::move(done);
  asking_ = true;
  portal_ = std::make_unique<ScreenCastPortal>();
  connect(portal_.get(), &ScreenCastPortal::chooserShown, this, &PortalScreenShare::chooserShown);
  connect(portal_.get(), &ScreenCastPortal::closedByDesktop, this,
          [this] { endOnItsOwn(QStringLiteral("the desktop closed the portal session")); });
  portal_->start(parentWindow, [this](const std::variant<ScreenCastPortal::Chosen, Failure>& result) {
    asking_ = false;
    if (const auto* failure = std::get_if<Failure>(&result)) {
      if (auto done = std::exchange(done_, {})) done(*failure);
      return;
    }
    chosen(std::get<ScreenCastPortal::Chosen>(result));
  });
}

void PortalScreenShare::chosen(const ScreenCastPortal::Chosen& chosen) {
  stream_ = std::make_unique<PipeWireScreenStream>(PipeWireScreenStream::Options{asked_.limit, asked_.framesPerSecond});
  QString error;
  if (!scheme_ || !stream_->start(chosen.remote.fileDescriptor(), chosen.node, &error)) {
    stream_.reset();
    portal_->close();
    if (auto done = std::exchange(done_, {}))
      done(Failure{Failure::Failed, QStringLiteral("PipeWire"),
                   scheme_ ? error : QStringLiteral("the page's frame scheme is not installed")});
    return;
  }
  // The feed calls the stream through a bare pointer, so stop() has to let the feed go first.
  feed_ = std::make_unique<ScreenFrameFeed>(
      scheme_, origin_, [stream = stream_.get()](quint32 after) { return stream->takeFrame(after); },
      [stream = stream_.get()](quint32 after) { return stream->repeatFrame(after); });
  connect(stream_.get(), &PipeWireScreenStream::frameReady, feed_.get(), &ScreenFrameFeed::frameReady);
  connect(stream_.get(), &PipeWireScreenStream::ended, this, &PortalScreenShare::endOnItsOwn);
  running_ = true;
  Started started;
  started.frames = feed_->address();
  // The portal's word on the size until the first frame says it.
  started.size = screen_frames::fittedSize(chosen.size.isEmpty() ? QSize(1, 1) : chosen.size, asked_.limit);
  started.framesPerSecond = asked_.framesPerSecond;
  started.window = chosen.window;
  if (auto done = std::exchange(done_, {})) done(started);
}

void PortalScreenShare::stop() {
  done_ = {};
  asking_ = false;
  running_ = false;
  if (feed_) feed_->end();
  if (stream_) stream_->stop();
  // Closed but kept: this can run inside the portal's own closedByDesktop signal, where deleting
  // the sender would free an object still in use.
  if (portal_) portal_->close();
  feed_.reset();
  stream_.reset();
}

void PortalScreenShare::endOnItsOwn(const QString& reason) {
  // When the session closes while the person is being asked, done_ has already got the failure and
  // asking_ is false, so closedByDesktop adds no second report.
  if (!running_ && !asking_) return;
  stop();
  emit ended(reason);
}

}  // namespace plugins::qt
