#include "plugins/webview/qt/display_capture.h"

#include "common/wayland_session.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWindow>
#include <QPixmap>
#include <QScreen>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QtGlobal>

#include <optional>

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
#include <QAbstractListModel>
#include <QIcon>
#include <QWebEngineDesktopMediaRequest>
#endif

namespace plugins::qt {
namespace {

// In pixels; the height follows the picture's proportions, so a 1920 x 1080 screen becomes 240 x
// 135.
constexpr int kThumbnailWidth = 240;

QImage thumbnailOf(const QPixmap& pixmap) {
  if (pixmap.isNull()) return {};
  return pixmap.toImage().scaledToWidth(kThumbnailWidth, Qt::SmoothTransformation);
}

// The whole desktop as it is now: every screen, as the engine captures it.
QImage desktopThumbnail() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect desktop = screen->virtualGeometry();
  return thumbnailOf(screen->grabWindow(0, desktop.x(), desktop.y(), desktop.width(), desktop.height()));
}

}  // namespace

// A request the person answers once; one dropped or withdrawn unanswered is refused.
class DisplayCapture::Request : public DisplayCaptureRequest {
 public:
  using Answer = std::function<void(std::optional<int> chosen)>;
  Request(std::function<QList<DisplaySource>()> list, Answer answer)
      : list_(std::move(list)), answer_(std::move(answer)) {}
  // Dropping the last pointer counts as a refusal, so the engine gets an answer even when the
  // dialog just goes away.
  ~Request() override { finish(std::nullopt); }

  // Built anew on each call, so it follows sources that come and go while the dialog is open.
  QList<DisplaySource> sources() const override { return list_(); }
  // An index outside the current list is ignored and the request stays open.
  void choose(int index) override {
    if (index >= 0 && index < sources().size()) finish(index);
  }
  void refuse() override { finish(std::nullopt); }

  bool isOpen() const { return !answered_; }
  // The engine is answered first, then the dialog is told to go. After an answer this does
  // nothing, so onWithdrawn never follows a choice.
  void withdraw() {
    if (answered_) return;
    finish(std::nullopt);
    if (onWithdrawn) onWithdrawn();
  }
  void sourcesChanged() {
    if (!answered_ && onSourcesChanged) onSourcesChanged();
  }

 private:
  // The single way to an answer. The flag is set before the callback runs, so a nested call or the
  // later destructor cannot answer twice; the exchange also releases what the callback holds.
  void finish(std::optional<int> chosen) {
    if (answered_) return;
    answered_ = true;
    if (auto answer = std::exchange(answer_, {})) answer(chosen);
  }

  std::function<QList<DisplaySource>()> list_;
  Answer answer_;
  bool answered_ = false;
};

DisplayCapture::DisplayCapture(QWebEnginePage* page, WebViewEvents& events, std::function<bool(const QUrl&)> mayAsk)
    : QObject(page), page_(page), events_(events), mayAsk_(std::move(mayAsk)) {
  // A capture belongs to its document: a new one has none, and a request of
  // the one that goes can no longer be answered.
  connect(page_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
      withdrawPending();
      endPortalShare(QStringLiteral("its page went"));
    } else {
      countLiveTracks();
    }
  });
  connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
    withdrawPending();
    endPortalShare(QStringLiteral("the page's renderer ended"));
    setCapturing(false);
  });

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  connect(page_, &QWebEnginePage::desktopMediaRequested, this, [this](const QWebEngineDesktopMediaRequest& asked) {
    const QWebEngineDesktopMediaRequest media = asked;
    const QUrl origin = page_->url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                              QUrl::RemoveUserInfo);
    if (!engineCanCapture()) {
      media.cancel();
      if (events_.onDisplayCaptureUnavailable)
        events_.onDisplayCaptureUnavailable(CaptureUnavailable::EngineX11Only, QString());
      return;
    }
    if (!mayAsk_(origin) || !events_.onDisplayCaptureRequested || isAsking()) {
      media.cancel();
      return;
    }
    QAbstractListModel* screens = media.screensModel();
    QAbstractListModel* windows = media.windowsModel();
    auto list = [screens = QPointer<QAbstractListModel>(screens), windows = QPointer<QAbstractListModel>(windows)] {
      QList<DisplaySource> sources;
      const QList<QScreen*> desktopScreens = QGuiApplication::screens();
      const int screenRows = screens ? screens->rowCount() : 0;
      for (int row = 0; row < screenRows; ++row) {
        DisplaySource source{false, screens->index(row).data(Qt::DisplayRole).toString(), {}};
        // The engine's screens in the desktop's order; one is the whole desktop.
        if (screenRows == 1)
          source.thumbnail = desktopThumbnail();
        else if (screenRows == desktopScreens.size())
          source.thumbnail = thumbnailOf(desktopScreens[row]->grabWindow(0));
        sources.append(source);
      }
      const int windowRows = windows ? windows->rowCount() : 0;
      for (int row = 0; row < windowRows; ++row) {
        const QVariant decoration = windows->index(row).data(Qt::DecorationRole);
        QImage image = decoration.value<QImage>();
        if (image.isNull()) image = decoration.value<QPixmap>().toImage();
        if (image.isNull()) image = decoration.value<QIcon>().pixmap(kThumbnailWidth).toImage();
        sources.append({true, windows->index(row).data(Qt::DisplayRole).toString(),
                        image.isNull() ? QImage() : image.scaledToWidth(kThumbnailWidth, Qt::SmoothTransformation)});
      }
      return sources;
    };
    auto request = std::make_shared<Request>(
        list, [self = QPointer<DisplayCapture>(this), media, screens = QPointer<QAbstractListModel>(screens),
               windows = QPointer<QAbstractListModel>(windows)](std::optional<int> chosen) {
          const int screenRows = screens ? screens->rowCount() : 0;
          if (!self || !chosen || !screens || !windows) return media.cancel();
          self->sourceChosen_ = true;
          if (*chosen < screenRows)
            media.selectScreen(screens->index(*chosen));
          else
            media.selectWindow(windows->index(*chosen - screenRows));
        });
    const std::weak_ptr<Request> weak = request;
    for (QAbstractListModel* model : {screens, windows}) {
      auto changed = [weak] {
        if (auto r = weak.lock()) r->sourcesChanged();
      };
      connect(model, &QAbstractItemModel::rowsInserted, this, changed);
      connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
      connect(model, &QAbstractItemModel::modelReset, this, changed);
      connect(model, &QAbstractItemModel::dataChanged, this, changed);
    }
    ask(request);
  });
#endif
}

DisplayCapture::~DisplayCapture() {
  withdrawPending();
  portalShare_.reset();
}

bool DisplayCapture::engineCanCapture() {
  // The engine's capturers here are X11's: under Wayland they would give a
  // black or frozen picture, or (on Xwayland) only the other X11 windows.
  return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && !common::inWaylandSession();
}

namespace {

// A constraint's number: given bare, or as its max, exact or ideal value; 0 where none.
double constraintValue(const QJsonValue& value) {
  if (value.isDouble()) return value.toDouble();
  const QJsonObject range = value.toObject();
  for (const char* key : {"max", "exact", "ideal"})
    if (range.value(QLatin1String(key)).isDouble()) return range.value(QLatin1String(key)).toDouble();
  return 0;
}

QJsonObject refusal(const QString& message) {
  return {{QStringLiteral("ok"), false}, {QStringLiteral("name"), QStringLiteral("NotAllowedError")},
          {QStringLiteral("message"), message}};
}

}  // namespace

void DisplayCapture::portalAsked(int id, const QJsonObject& constraints) {
  const auto reply = [this, id](QJsonObject answer) {
    answer.insert(QStringLiteral("id"), id);
    answerPage(answer);
  };
  const QUrl origin = page_->url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                            QUrl::RemoveUserInfo);
  if (!mayAsk_(origin)) return reply(refusal(QStringLiteral("Permission denied")));
  const auto report = [this](DesktopCaptureReport::Kind kind, const QString& detail = QString()) {
    if (events_.onDesktopCaptureReport) events_.onDesktopCaptureReport({kind, detail});
  };
  // One question at a time, as on X11.
  if (portalShare_ && portalShare_->asking()) {
    report(DesktopCaptureReport::Busy);
    return reply(refusal(QStringLiteral("Another request is waiting for the person's answer")));
  }
  // A new share replaces the one that runs: the page's old track ends.
  if (portalShare_ && portalShare_->running()) endPortalShare(QStringLiteral("the page asked for another"));
  PortalScreenShare::Asked asked;
  asked.limit = QSize(int(constraintValue(constraints.value(QStringLiteral("width")))),
                      int(constraintValue(constraints.value(QStringLiteral("height")))));
  const double rate = constraintValue(constraints.value(QStringLiteral("frameRate")));
  asked.framesPerSecond = rate > 0 ? std::clamp(rate, 1.0, 60.0) : 30.0;
  portalShare_ = std::make_unique<PortalScreenShare>(ScreenFrameScheme::of(page_->profile()), origin, asked);
  connect(portalShare_.get(), &PortalScreenShare::ended, this, [this](const QString& reason) {
    if (events_.onDesktopCaptureReport) events_.onDesktopCaptureReport({DesktopCaptureReport::Ended, reason});
    // The page's track ends as a browser's does when the desktop stops a share.
    stop();
  });
  connect(portalShare_.get(), &PortalScreenShare::chooserShown, this, [report] { report(DesktopCaptureReport::Asked); });
  portalShare_->start(parentWindow(), [this, report, reply](const std::variant<PortalScreenShare::Started,
                                                                         PortalScreenShare::Failure>& result) {
    if (const auto* failure = std::get_if<PortalScreenShare::Failure>(&result)) {
      switch (failure->kind) {
        case PortalScreenShare::Failure::NoPortal:
          if (events_.onDisplayCaptureUnavailable)
            events_.onDisplayCaptureUnavailable(CaptureUnavailable::NoScreenCastPortal, failure->reason);
          break;
        case PortalScreenShare::Failure::Cancelled: report(DesktopCaptureReport::Cancelled); break;
        case PortalScreenShare::Failure::Failed:
          report(DesktopCaptureReport::Failed, failure->step + QStringLiteral(": ") + failure->reason);
          break;
      }
      reply(refusal(QStringLiteral("Permission denied")));
      // Not here: this runs inside the share's own call.
      if (auto* share = portalShare_.release()) share->deleteLater();
      return;
    }
    const auto& started = std::get<PortalScreenShare::Started>(result);
    report(DesktopCaptureReport::Started,
           QStringLiteral("%1, %2×%3").arg(started.window ? QStringLiteral("a window") : QStringLiteral("a monitor"))
               .arg(started.size.width()).arg(started.size.height()));
    reply({{QStringLiteral("ok"), true},
                {QStringLiteral("frames"), started.frames.toString(QUrl::FullyEncoded)},
                {QStringLiteral("width"), started.size.width()},
                {QStringLiteral("height"), started.size.height()},
                {QStringLiteral("frameRate"), started.framesPerSecond},
                {QStringLiteral("displaySurface"), started.window ? QStringLiteral("window") : QStringLiteral("monitor")}});
  });
}

void DisplayCapture::answerPage(const QJsonObject& answer) {
  // The main frame's document only: the frames' secret is for the page's own script.
  page_->runJavaScript(QStringLiteral("window.__korvelScreenCastAnswer && window.__korvelScreenCastAnswer(%1)")
                           .arg(QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact))),
                       QWebEngineScript::MainWorld);
}

QString DisplayCapture::parentWindow() const {
  // The portal places its chooser over the program's window where it can name
  // it: an X11 window by its id. Qt gives no exported Wayland handle.
  QWebEngineView* view = QWebEngineView::forPage(page_);
  QWidget* window = view ? view->window() : nullptr;
  if (!window || QGuiApplication::platformName() != QLatin1String("xcb") || !window->windowHandle()) return {};
  return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

void DisplayCapture::endPortalShare(const QString& reason) {
  if (!portalShare_) return;
  const bool wasRunning = portalShare_->running() || portalShare_->asking();
  auto share = std::move(portalShare_);
  share->stop();
  share.release()->deleteLater();
  if (wasRunning && events_.onDesktopCaptureReport)
    events_.onDesktopCaptureReport({DesktopCaptureReport::Ended, reason});
}

void DisplayCapture::askPermission(const QUrl& origin, std::function<void(bool)> answer) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  // Asked after the person chose what to show; without a choice, nothing.
  Q_UNUSED(origin);
  const bool chosen = std::exchange(sourceChosen_, false);
  answer(chosen);
  if (chosen) setCapturing(true);
#else
  Q_UNUSED(origin);
  if (!engineCanCapture()) {
    answer(false);
    if (events_.onDisplayCaptureUnavailable)
      events_.onDisplayCaptureUnavailable(CaptureUnavailable::EngineX11Only, QString());
    return;
  }
  if (!events_.onDisplayCaptureRequested || isAsking()) return answer(false);
  // This engine captures the whole desktop, every screen: the one thing to show.
  const QList<DisplaySource> desktop{{false, QString(), desktopThumbnail()}};
  ask(std::make_shared<Request>([desktop] { return desktop; },
                                [self = QPointer<DisplayCapture>(this), answer](std::optional<int> chosen) {
                                  answer(chosen.has_value());
                                  if (self && chosen) self->setCapturing(true);
                                }));
#endif
}

bool DisplayCapture::isAsking() const {
  // An answered request may live on a little (its dialog goes on a later turn): it asks nothing.
  const auto request = pending_.lock();
  return request && request->isOpen();
}

// Callers check that onDisplayCaptureRequested is set. `pending_` is stored before the call, so a
// receiver that answers or asks again at once finds the state right.
void DisplayCapture::ask(std::shared_ptr<Request> request) {
  pending_ = request;
  events_.onDisplayCaptureRequested(std::move(request));
}

// Also forgets a choice whose permission was not asked yet, so it cannot grant a capture to the
// next document.
void DisplayCapture::withdrawPending() {
  if (auto request = pending_.lock()) request->withdraw();
  pending_.reset();
  sourceChosen_ = false;
}

void DisplayCapture::setCapturing(bool capturing) {
  if (capturing == capturing_) return;
  capturing_ = capturing;
  // The page's last captured track ended (its own stop, or ours): the
  // desktop's share goes with it.
  if (!capturing && portalShare_ && portalShare_->running()) endPortalShare(QStringLiteral("the page ended its track"));
  if (events_.onDisplayCaptureChanged) events_.onDisplayCaptureChanged(capturing);
}

void DisplayCapture::pageReported(int liveTracks) { setCapturing(liveTracks > 0); }

void DisplayCapture::countLiveTracks() {
  // A load ended: the document shown now (a new one, or the old one left in
  // place) says what of it still captures.
  if (!capturing_) return;
  // A document without the tracking function counts as 0, which ends the capturing state. The
  // result arrives later, hence the guarded pointer.
  page_->runJavaScript(QStringLiteral("window.__korvelDisplayCaptureLive ? window.__korvelDisplayCaptureLive() : 0"),
                       QWebEngineScript::MainWorld, [self = QPointer<DisplayCapture>(this)](const QVariant& live) {
                         if (self) self->pageReported(live.toInt());
                       });
}

void DisplayCapture::stop() {
  endPortalShare(QStringLiteral("stopped from the desktop's tray or notification"));
  page_->runJavaScript(QStringLiteral("window.__korvelStopDisplayCapture && window.__korvelStopDisplayCapture()"),
                       QWebEngineScript::MainWorld);
}

QString DisplayCapture::trackingScript(bool throughPortal) {
  return QStringLiteral(R"JS(
;(function() {
  var media = navigator.mediaDevices;
  var throughPortal = %3;
  if (!media || !window.MediaStreamTrack || !(media.getDisplayMedia || throughPortal)) return;
  var callHandler = window.flutter_inappwebview && window.flutter_inappwebview.callHandler;
  var stopTrack = MediaStreamTrack.prototype.stop;
  var cloneTrack = MediaStreamTrack.prototype.clone;
  var nativeSettings = MediaStreamTrack.prototype.getSettings;
  var live = new Set();
  // Tracks the program makes: what their settings say beyond the engine's.
  var settingsOf = new WeakMap();
  function report() {
    if (callHandler) callHandler('%1', live.size).catch(function() {});
  }
  function ended(track) {
    if (live.delete(track)) report();
  }
  var nativeHint = Object.getOwnPropertyDescriptor(MediaStreamTrack.prototype, 'contentHint');
  function decorate(track, settings, hint) {
    settingsOf.set(track, settings);
    track.getSettings = function() { return Object.assign(nativeSettings.call(track), settings); };
    if (!nativeHint || !nativeHint.set) return;
    // A browser encodes a screen's track as screen content (text kept sharp,
    // the rate given up first) unless the page hints otherwise; a track the
    // page's script makes is taken for a camera's. So the screen's hint
    // stands in for the page's "none"; the page still reads what it set.
    var shown = hint || '';
    nativeHint.set.call(track, shown || 'detail');
    Object.defineProperty(track, 'contentHint', {
      configurable: true,
      get: function() { return shown; },
      set: function(value) {
        value = String(value);
        if (['', 'motion', 'detail', 'text'].indexOf(value) < 0) return;
        shown = value;
        nativeHint.set.call(track, value || 'detail');
      }
    });
  }
  function follow(track) {
    if (track.readyState === 'ended') return;
    live.add(track);
    track.addEventListener('ended', function() { ended(track); });
    track.stop = function() { stopTrack.call(track); ended(track); };
    track.clone = function() {
      var copy = cloneTrack.call(track);
      if (settingsOf.has(track)) decorate(copy, settingsOf.get(track), track.contentHint);
      follow(copy);
      report();
      return copy;
    };
  }
  function endTrack(track) {
    if (track.readyState === 'ended') return;
    stopTrack.call(track);
    track.dispatchEvent(new Event('ended'));
  }

  // Under Wayland the program shares the screen through the desktop's portal
  // and hands over the frames; here they become the page's track.
  var asked = new Map();
  var nextAsk = 1;
  function refusal(message) { return new DOMException(message || 'Permission denied', 'NotAllowedError'); }
  function portalDisplayMedia(constraints) {
    if (!callHandler) return Promise.reject(refusal());
    var video = constraints && typeof constraints.video === 'object' ? constraints.video : {};
    var id = nextAsk++;
    return new Promise(function(resolve, reject) {
      asked.set(id, { resolve: resolve, reject: reject });
      callHandler('%2', id, { width: video.width, height: video.height, frameRate: video.frameRate })
        .catch(function(error) { answer({ id: id, ok: false, message: String(error) }); });
    });
  }
  function answer(result) {
    var waiting = result && asked.get(result.id);
    if (!waiting) return;
    asked.delete(result.id);
    if (!result.ok) return waiting.reject(refusal(result.message));
    try {
      waiting.resolve(portalStream(result));
    } catch (error) {
      waiting.reject(refusal(String(error)));
    }
  }
  function portalStream(share) {
    var settings = { width: share.width, height: share.height, frameRate: share.frameRate,
                     displaySurface: share.displaySurface };
    var track, write;
    if (window.MediaStreamTrackGenerator && window.VideoFrame) {
      track = new MediaStreamTrackGenerator({ kind: 'video' });
      var writer = track.writable.getWriter();
      write = function(frame) { return writer.write(frame); };
    } else {
      // Without a track generator: the frames drawn into a canvas that streams.
      var canvas = document.createElement('canvas');
      canvas.width = share.width;
      canvas.height = share.height;
      var context = canvas.getContext('2d');
      track = canvas.captureStream(share.frameRate).getVideoTracks()[0];
      write = function(frame) {
        if (canvas.width !== frame.codedWidth) canvas.width = frame.codedWidth;
        if (canvas.height !== frame.codedHeight) canvas.height = frame.codedHeight;
        context.drawImage(frame, 0, 0);
        return Promise.resolve();
      };
    }
    try { Object.defineProperty(track, 'label', { value: 'screen:' + share.displaySurface }); } catch (e) {}
    decorate(track, settings);
    var sequence = 0;
    // One frame asked for at a time: the next only once this one is in the track.
    function next() {
      if (track.readyState === 'ended') return;
      var request = new XMLHttpRequest();
      request.open('GET', share.frames + '?after=' + sequence);
      request.responseType = 'arraybuffer';
      request.onload = function() { receive(request.status === 200 ? request.response : null); };
      request.onerror = function() { receive(null); };
      request.send();
    }
    // The picture the page has: a whole frame, then patched with what changed.
    var picture = null;
    function patch(packet, width, height, luma) {
      if (!picture || picture.length !== luma * 3 / 2 || packet.byteLength < 40) return false;
      var words = new DataView(packet, 32);
      var count = words.getUint32(4, true), at = 40 + 16 * count;
      if (words.getUint32(0, true) !== sequence || packet.byteLength < at) return false;
      var bytes = new Uint8Array(packet), areas = [];
      for (var i = 0; i < count; i++) {
        var x = words.getUint32(8 + 16 * i, true), y = words.getUint32(12 + 16 * i, true);
        var w = words.getUint32(16 + 16 * i, true), h = words.getUint32(20 + 16 * i, true);
        if ((x | y | w | h) & 1 || x + w > width || y + h > height) return false;
        areas.push([x, y, w, h]);
        at += w * h * 3 / 2;
      }
      if (packet.byteLength < at) return false;
      at = 40 + 16 * count;
      areas.forEach(function(area) {
        var x = area[0], y = area[1], w = area[2], h = area[3], r;
        for (r = 0; r < h; r++, at += w) picture.set(bytes.subarray(at, at + w), (y + r) * width + x);
        [luma, luma * 5 / 4].forEach(function(plane) {
          for (r = 0; r < h / 2; r++, at += w / 2)
            picture.set(bytes.subarray(at, at + w / 2), plane + (y / 2 + r) * (width / 2) + x / 2);
        });
      });
      return true;
    }
    function receive(packet) {
      if (track.readyState === 'ended') return;
      if (!packet || packet.byteLength < 32) return endTrack(track);
      var head = new DataView(packet, 0, 32), flags = head.getUint32(20, true);
      if (head.getUint32(0, true) !== 0x4B565346 || (flags & 1)) return endTrack(track);
      // I420: the Y plane, then U and V at half the width and height.
      var width = head.getUint32(8, true), height = head.getUint32(12, true), luma = width * height;
      if (!width || !height || head.getUint32(16, true) !== 2) return next();
      if (flags & 2) {
        // Not the frame it patches: the next answer is a whole one.
        if (!patch(packet, width, height, luma)) { sequence = 0; return next(); }
      } else {
        if (packet.byteLength < 32 + luma * 3 / 2) return next();
        picture = new Uint8Array(packet, 32, luma * 3 / 2);
      }
      sequence = head.getUint32(4, true);
      settings.width = width;
      settings.height = height;
      var frame = new VideoFrame(picture, {
        format: 'I420', codedWidth: width, codedHeight: height,
        layout: [{ offset: 0, stride: width }, { offset: luma, stride: width / 2 },
                 { offset: luma * 5 / 4, stride: width / 2 }],
        // As the program converts (BT.601, studio range): untagged, the engine reads BT.709.
        colorSpace: { matrix: 'smpte170m', primaries: 'smpte170m', transfer: 'smpte170m', fullRange: false },
        timestamp: head.getUint32(24, true) + head.getUint32(28, true) * 4294967296 });
      write(frame).then(function() { frame.close(); next(); }, function() { frame.close(); endTrack(track); });
    }
    next();
    return new MediaStream([track]);
  }
  if (throughPortal) Object.defineProperty(window, '__korvelScreenCastAnswer', { value: answer });

  var getDisplayMedia = throughPortal ? portalDisplayMedia : media.getDisplayMedia.bind(media);
  media.getDisplayMedia = function(constraints) {
    return getDisplayMedia(constraints).then(function(stream) {
      stream.getTracks().forEach(follow);
      report();
      return stream;
    }, function(error) {
      report();
      throw error;
    });
  };
  Object.defineProperty(window, '__korvelDisplayCaptureLive', { value: function() { return live.size; } });
  // As a person's stop in a browser: each track ends and says so.
  Object.defineProperty(window, '__korvelStopDisplayCapture', { value: function() {
    Array.from(live).forEach(endTrack);
  } });
})();
)JS")
      .arg(QLatin1String(kReportHandler), QLatin1String(kPortalHandler),
           throughPortal ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace plugins::qt
