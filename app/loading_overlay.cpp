#include "app/loading_overlay.h"

#include "app/texts.h"
#include "app/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

QString loadingText(double progress) {
  const double percent = std::trunc(progress * 100.0);
  // A progress that is not a number (or absurdly large) must not become
  // undefined behaviour in the cast; it reads as no progress.
  const qint64 whole = std::isfinite(percent) && std::abs(percent) < 1e15 ? qint64(percent) : 0;
  return texts::kLoadingFormat.arg(whole);
}

bool isDeterminate(double progress) { return progress > 0; }

namespace {

int percentOf(double progress) {
  const double percent = std::trunc(std::clamp(progress, 0.0, 1.0) * 100.0);
  return std::isfinite(percent) ? int(percent) : 0;
}

// The ring to a screen reader: a progress bar whose value is the load's
// percentage and whose name is the overlay's text.
class AccessibleProgressRing : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleProgressRing(ProgressRing* ring) : QAccessibleWidget(ring, QAccessible::ProgressBar) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name || kind == QAccessible::Value) return loadingText(ring()->progress());
    return QAccessibleWidget::text(kind);
  }
  QVariant currentValue() const override { return percentOf(ring()->progress()); }
  void setCurrentValue(const QVariant&) override {}  // shown, not set
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  const ProgressRing* ring() const { return static_cast<const ProgressRing*>(widget()); }
};

QAccessibleInterface* accessibleRing(const QString& className, QObject* object) {
  if (className == QLatin1String(ProgressRing::staticMetaObject.className()))
    return new AccessibleProgressRing(static_cast<ProgressRing*>(object));
  return nullptr;
}

}  // namespace

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent), spinTimer_(new QTimer(this)) {
  static const bool accessibleAsProgressBar = (QAccessible::installFactory(accessibleRing), true);
  Q_UNUSED(accessibleAsProgressBar);
  setFixedSize(40, 40);
  // One turn a second in 20 steps. Every step repaints the window, which a
  // web view makes an OpenGL-composed one (in software on many machines): a
  // faster spinner takes the time the page's first load needs.
  spinTimer_->setInterval(50);
  connect(spinTimer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 18) % 360;
    update();
  });
}

void ProgressRing::setProgress(double progress) {
  const int before = percentOf(progress_);
  progress_ = progress;
  updateSpinner();
  update();
  // A screen reader follows the load as it moves.
  if (QAccessible::isActive() && percentOf(progress) != before) {
    QAccessibleValueChangeEvent changed(this, percentOf(progress));
    QAccessible::updateAccessibility(&changed);
  }
}

bool ProgressRing::spinning() const { return !isDeterminate(progress_); }

void ProgressRing::showEvent(QShowEvent*) { updateSpinner(); }
void ProgressRing::hideEvent(QHideEvent*) { spinTimer_->stop(); }

void ProgressRing::updateSpinner() {
  // Spin only while visible and indeterminate: an idle program draws nothing.
  if (spinning() && isVisible())
    spinTimer_->start();
  else
    spinTimer_->stop();
}

void ProgressRing::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
  QPen track(theme::kOverlayTrack, 4, Qt::SolidLine, Qt::RoundCap);
  p.setPen(track);
  p.drawEllipse(r);
  QPen arc(theme::kOverlayForeground, 4, Qt::SolidLine, Qt::RoundCap);
  p.setPen(arc);
  // Qt angles are in 1/16 degree, counter-clockwise from three o'clock.
  if (spinning()) {
    p.drawArc(r, (90 - angle_) * 16, -100 * 16);
  } else {
    const double fraction = std::clamp(progress_, 0.0, 1.0);
    p.drawArc(r, 90 * 16, -int(std::lround(fraction * 360 * 16)));
  }
}

LoadingOverlay::LoadingOverlay(QWidget* parent)
    : QWidget(parent), ring_(new ProgressRing(this)), label_(new QLabel(this)) {
  setObjectName(QStringLiteral("loadingOverlay"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* column = new QVBoxLayout(this);
  column->addStretch();
  column->addWidget(ring_, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  QFont font = label_->font();
  font.setPixelSize(16);
  label_->setFont(font);
  label_->setAlignment(Qt::AlignHCenter);
  QPalette pal = label_->palette();
  pal.setColor(QPalette::WindowText, theme::kOverlayForeground);
  label_->setPalette(pal);
  column->addWidget(label_, 0, Qt::AlignHCenter);
  column->addStretch();
  setProgress(0);
}

void LoadingOverlay::setProgress(double progress) {
  ring_->setProgress(progress);
  label_->setText(loadingText(progress));
}

QString LoadingOverlay::text() const { return label_->text(); }

void LoadingOverlay::takeFocus() {
  // A widget of a window not yet on the screen takes no focus: it is taken when it shows.
  wantsFocus_ = !ring_->isVisible();
  if (!wantsFocus_) ring_->setFocus(Qt::OtherFocusReason);
}

void LoadingOverlay::showEvent(QShowEvent*) {
  if (std::exchange(wantsFocus_, false)) ring_->setFocus(Qt::OtherFocusReason);
}

void LoadingOverlay::hideEvent(QHideEvent*) {
  // Hidden on its own, the overlay no longer wants what it asked while hidden with its window.
  if (isHidden()) wantsFocus_ = false;
}

void LoadingOverlay::paintEvent(QPaintEvent*) {
  QPainter(this).fillRect(rect(), theme::kScreenBackground);
}

}  // namespace app
