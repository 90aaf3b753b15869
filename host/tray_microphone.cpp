#include "host/tray_microphone.h"

#include "host/texts.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace host {

TrayMicrophone::TrayMicrophone(platform::Application& application, platform::SystemLog& log)
    : application_(application), log_(log) {}

void TrayMicrophone::show(Actions actions) {
  item_ = application_.createStatusItem();
  if (!item_) {
    log_.write(texts::kNoTray, common::LogLevel::Warning);
    return;
  }
  setMuted(true);
  item_->setMenu({
      {texts::kMenuToggleMic, std::move(actions.toggleMic), {}, false},
      platform::MenuItem::separatorItem(),
      {texts::kMenuShowWindow, std::move(actions.showWindow), {}, false},
      platform::MenuItem::separatorItem(),
      {texts::kMenuQuit, std::move(actions.quit), QKeySequence(Qt::CTRL | Qt::Key_Q), false},
  });
}

void TrayMicrophone::setMuted(bool muted) {
  muted_ = muted;
  showIcon();
}

void TrayMicrophone::setUnreadCount(qint64 count) {
  unread_ = count;
  showIcon();
}

void TrayMicrophone::showIcon() {
  if (!item_) return;
  QIcon icon;
  if (muted_) {
    icon = tintedImage(QStringLiteral("mic.slash.fill"), kSystemRed, 14);
  } else {
    // A symbolic icon from the theme is what tray hosts recolour to their
    // panel; the project's own artwork is the fallback.
    const QIcon fallback(QStringLiteral(":/symbols/mic.fill.svg"));
    icon = QIcon::fromTheme(QStringLiteral("korvel-meet-mic-symbolic"), fallback);
  }
  item_->setIcon(unread_ > 0 ? withBadge(icon, unread_) : icon);
  item_->setToolTip(QString::fromUtf8(muted_ ? kMutedDescription : kUnmutedDescription));
}

void TrayMicrophone::remove() {
  if (auto* item = std::exchange(item_, nullptr)) item->remove();
}

QIcon TrayMicrophone::withBadge(const QIcon& icon, qint64 count) {
  QIcon badged;
  for (int size : {16, 22, 24, 32, 48}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    icon.paint(&painter, image.rect());
    // The disc covers the top right corner only: the microphone and its colour stay readable.
    const double diameter = size * 0.5;
    const QRectF disc(size - diameter, 0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBadgeBlue);
    painter.drawEllipse(disc);
    // Digits only where they can be read; a plain disc at the smallest sizes.
    if (size >= 22) {
      QFont font = painter.font();
      font.setPixelSize(int(diameter * 0.8));
      font.setBold(true);
      painter.setFont(font);
      painter.setPen(Qt::white);
      painter.drawText(disc, Qt::AlignCenter, count > 9 ? QStringLiteral("9+") : QString::number(count));
    }
    painter.end();
    badged.addPixmap(QPixmap::fromImage(image));
  }
  return badged;
}

QIcon TrayMicrophone::tintedImage(const QString& symbolName, const QColor& color, double pointSize) {
  const QString path = QStringLiteral(":/symbols/") + symbolName + QStringLiteral(".svg");
  if (!QFile::exists(path)) return {};
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QIcon icon;
  // The nominal size and the sizes tray hosts ask for, each drawn crisp.
  for (int size : {int(pointSize), 16, 22, 24, 32, 48}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Source-atop paints the colour only where the symbol has ink.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(image.rect(), color);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace host
