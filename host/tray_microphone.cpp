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
  if (!item_) return;
  if (muted) {
    item_->setIcon(tintedImage(QStringLiteral("mic.slash.fill"), kSystemRed, 14));
    item_->setToolTip({});
    return;
  }
  // A symbolic icon from the theme is what tray hosts recolour to their
  // panel; the project's own artwork is the fallback.
  const QIcon fallback(QStringLiteral(":/symbols/mic.fill.svg"));
  item_->setIcon(QIcon::fromTheme(QStringLiteral("korvel-meet-mic-symbolic"), fallback));
  item_->setToolTip(QString::fromUtf8(kUnmutedDescription));
}

void TrayMicrophone::remove() {
  if (auto* item = std::exchange(item_, nullptr)) item->remove();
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
