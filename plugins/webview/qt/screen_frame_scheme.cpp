#include "plugins/webview/qt/screen_frame_scheme.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlScheme>

namespace plugins::qt {
namespace {

void replyWith(QWebEngineUrlRequestJob* job, QByteArray packet) {
  // The engine reads the packet from the buffer; it goes with the job.
  auto* device = new QBuffer(job);
  device->setData(std::move(packet));
  device->open(QIODevice::ReadOnly);
  job->reply(QByteArrayLiteral("application/octet-stream"), device);
}

}  // namespace

void ScreenFrameScheme::registerScheme() {
  if (QWebEngineUrlScheme::schemeByName(screen_frames::kScheme).name() == screen_frames::kScheme) return;
  QWebEngineUrlScheme scheme(screen_frames::kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Secure, so an https page may read it; CORS-enabled, so its XMLHttpRequest may.
  auto flags = QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
  flags |= QWebEngineUrlScheme::FetchApiAllowed;
#endif
  scheme.setFlags(flags);
  QWebEngineUrlScheme::registerScheme(scheme);
}

ScreenFrameScheme* ScreenFrameScheme::of(QWebEngineProfile* profile) {
  return profile ? qobject_cast<ScreenFrameScheme*>(
                       const_cast<QWebEngineUrlSchemeHandler*>(profile->urlSchemeHandler(screen_frames::kScheme)))
                 : nullptr;
}

ScreenFrameScheme::ScreenFrameScheme(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void ScreenFrameScheme::requestStarted(QWebEngineUrlRequestJob* job) {
  feeds_.removeAll(nullptr);
  for (ScreenFrameFeed* feed : std::as_const(feeds_)) {
    const auto request =
        screen_frames::readRequest(job->requestUrl(), job->requestMethod(), job->initiator(), feed->origin());
    if (request && feed->owns(request->secret)) return feed->serve(job, request->after);
  }
  // No share here (it ended, or the address is not one): the end, and no
  // frame. Not a failure, which the engine would write to the page's console
  // with the address, and so into the program's log.
  replyWith(job, screen_frames::endPacket(0));
}

ScreenFrameFeed::ScreenFrameFeed(ScreenFrameScheme* scheme, QUrl origin, TakeFrame take, TakeFrame repeat,
                                 QObject* parent)
    : QObject(parent),
      scheme_(scheme),
      origin_(std::move(origin)),
      secret_(screen_frames::newSecret()),
      take_(std::move(take)),
      repeat_(std::move(repeat)) {
  if (scheme_) scheme_->feeds_.append(this);
  repeatTimer_.setSingleShot(true);
  repeatTimer_.setInterval(kRepeatAfter);
  connect(&repeatTimer_, &QTimer::timeout, this, [this] {
    if (!waiting_ || ended_) return;
    if (auto frame = repeat_ ? repeat_(waitingAfter_) : std::nullopt)
      replyWith(std::exchange(waiting_, nullptr), std::move(*frame));
  });
}

ScreenFrameFeed::~ScreenFrameFeed() {
  end();
  if (scheme_) scheme_->feeds_.removeAll(this);
}

void ScreenFrameFeed::serve(QWebEngineUrlRequestJob* job, quint32 after) {
  if (ended_) return replyWith(job, screen_frames::endPacket(0));
  if (auto frame = take_(after)) return replyWith(job, std::move(*frame));
  // One request waits at a time: the program's script asks for the next
  // frame only once it has the last; an older one gets the end.
  if (waiting_) replyWith(std::exchange(waiting_, nullptr), screen_frames::endPacket(0));
  waiting_ = job;
  waitingAfter_ = after;
  repeatTimer_.start();
}

void ScreenFrameFeed::frameReady() {
  if (!waiting_ || ended_) return;
  if (auto frame = take_(waitingAfter_)) replyWith(std::exchange(waiting_, nullptr), std::move(*frame));
}

void ScreenFrameFeed::end() {
  if (ended_) return;
  ended_ = true;
  repeatTimer_.stop();
  if (waiting_) replyWith(std::exchange(waiting_, nullptr), screen_frames::endPacket(0));
}

}  // namespace plugins::qt
