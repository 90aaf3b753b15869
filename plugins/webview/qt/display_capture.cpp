/*
 * Turns the engine's capture requests into a Request that the program shows to the person, and
 * carries the answer back to the engine. At most one request is open at a time, and it belongs to
 * whoever received it: this class keeps only a weak pointer. Capturing is assumed from the moment
 * leave is given; from then on the page's script counts its live tracks, and those counts correct
 * the state. A new load or a dead render process withdraws an open request.
 */
#include "plugins/webview/qt/display_capture.h"

#include <QGuiApplication>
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
    // The start of a load leaves the capturing state alone, because a failed load may leave the
    // old document, and its capture, in place. The count at the end settles it.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
      withdrawPending();
    else
      countLiveTracks();
  });
  // No script is left to report the end of its tracks, so the state is cleared here directly.
  connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] {
    withdrawPending();
    setCapturing(false);
  });

#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  connect(page_, &QWebEnginePage::desktopMediaRequested, this, [this](const QWebEngineDesktopMediaRequest& asked) {
    // The signal's argument is a reference, and the answer comes later: this copy is what the
    // callback below keeps.
    const QWebEngineDesktopMediaRequest media = asked;
    const QUrl origin = page_->url().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                                              QUrl::RemoveUserInfo);
    if (!sessionCanCapture()) {
      media.cancel();
      if (events_.onDisplayCaptureUnavailable) events_.onDisplayCaptureUnavailable();
      return;
    }
    // A second request while one is open is cancelled; the open one is not disturbed.
    if (!mayAsk_(origin) || !events_.onDisplayCaptureRequested || isAsking()) {
      media.cancel();
      return;
    }
    QAbstractListModel* screens = media.screensModel();
    QAbstractListModel* windows = media.windowsModel();
    // Screens come first, then windows, and the answer below counts on that order. The models are
    // held by QPointer because they may be deleted while the request is open.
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
        // The picture may come as an image, a pixmap or an icon; each is tried in turn, and a
        // source without any is listed without a thumbnail.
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
          // Set before the selection, because askPermission reads it when the engine goes on to
          // ask for the permission.
          self->sourceChosen_ = true;
          // With two screens and three windows, index 1 is the second screen and index 3 is window
          // row 3 - 2 = 1.
          if (*chosen < screenRows)
            media.selectScreen(screens->index(*chosen));
          else
            media.selectWindow(windows->index(*chosen - screenRows));
        });
    // The connections below last as long as this object and the model. A shared pointer in them
    // would keep a dropped request alive, and it would not be refused.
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

// A dialog may hold the request longer than this object lives; withdrawing answers the engine and
// closes the question now.
DisplayCapture::~DisplayCapture() { withdrawPending(); }

bool DisplayCapture::sessionCanCapture() {
  // The engine's capturers here are X11's: under Wayland they would give a
  // black or frozen picture, or nothing.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
  // An X11 program in a Wayland session does not have a Wayland platform name, so the session type
  // is checked too. An unset variable counts as able to capture.
  return qEnvironmentVariable("XDG_SESSION_TYPE") != QLatin1String("wayland");
}

void DisplayCapture::askPermission(const QUrl& origin, std::function<void(bool)> answer) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
  // Asked after the person chose what to show; without a choice, nothing.
  Q_UNUSED(origin);
  // The choice is used up here: one choice grants one permission, and the next request needs a new
  // one.
  const bool chosen = std::exchange(sourceChosen_, false);
  answer(chosen);
  if (chosen) setCapturing(true);
#else
  Q_UNUSED(origin);
  if (!sessionCanCapture()) {
    answer(false);
    if (events_.onDisplayCaptureUnavailable) events_.onDisplayCaptureUnavailable();
    return;
  }
  if (!events_.onDisplayCaptureRequested || isAsking()) return answer(false);
  // This engine captures the whole desktop, every screen: the one thing to show.
  const QList<DisplaySource> desktop{{false, QString(), desktopThumbnail()}};
  // The thumbnail is taken once, before asking, so this list never changes. The engine is answered
  // even if this object is gone by then; only the state change needs it.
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

// Listeners hear changes only: reports of 2, 1 and 0 live tracks during a capture lead to one
// call, at 0.
void DisplayCapture::setCapturing(bool capturing) {
  if (capturing == capturing_) return;
  capturing_ = capturing;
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

// Does not touch the state itself: the script ends each track, and its reports bring the count to
// 0.
void DisplayCapture::stop() {
  page_->runJavaScript(QStringLiteral("window.__korvelStopDisplayCapture && window.__korvelStopDisplayCapture()"),
                       QWebEngineScript::MainWorld);
}

// Wraps getDisplayMedia to keep a set of live tracks and report its size after each change. A
// page's own stop() fires no `ended` event, so stop is wrapped as well, and clone too, since a
// copy goes on capturing by itself. A failed request reports as well, which corrects a state set
// when the permission was granted. The bridge's callHandler is read once, so the bridge must be
// there before this script runs; without it nothing is reported.
QString DisplayCapture::trackingScript() {
  return QStringLiteral(R"JS(
;(function() {
  var media = navigator.mediaDevices;
  if (!media || !media.getDisplayMedia || !window.MediaStreamTrack) return;
  var callHandler = window.flutter_inappwebview && window.flutter_inappwebview.callHandler;
  var getDisplayMedia = media.getDisplayMedia.bind(media);
  var stopTrack = MediaStreamTrack.prototype.stop;
  var cloneTrack = MediaStreamTrack.prototype.clone;
  var live = new Set();
  function report() {
    if (callHandler) callHandler('%1', live.size).catch(function() {});
  }
  function ended(track) {
    if (live.delete(track)) report();
  }
  function follow(track) {
    if (track.readyState === 'ended') return;
    live.add(track);
    track.addEventListener('ended', function() { ended(track); });
    track.stop = function() { stopTrack.call(track); ended(track); };
    track.clone = function() { var copy = cloneTrack.call(track); follow(copy); report(); return copy; };
  }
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
    Array.from(live).forEach(function(track) {
      stopTrack.call(track);
      track.dispatchEvent(new Event('ended'));
    });
  } });
})();
)JS")
      .arg(QLatin1String(kReportHandler));
}

}  // namespace plugins::qt
