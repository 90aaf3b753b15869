#include "host/tray_microphone.h"

#include "host/texts.h"

#include <QFile>
#include <QPainter>

#include <algorithm>

namespace host {

TrayMicrophone::TrayMicrophone(platform::Application& application, platform::SystemLog& log)
    : application_(application), log_(log) {}

void TrayMicrophone::show(Actions actions) {
  item_ = application_.createStatusItem();
  if (!item_) {
    log_.write(texts::kNoTray, common::LogLevel::Warning);
    return;
  }
  actions_ = std::move(actions);
  setMuted(true);
  buildMenu();
  if (!item_->shownByATrayHost()) log_.write(texts::kNoTrayYet, common::LogLevel::Warning);
}

void TrayMicrophone::buildMenu() {
  if (!item_) return;
  std::vector<platform::MenuItem> items;
  if (screenShared_) {
    items.push_back({texts::kMenuStopScreenShare, actions_.stopScreenShare, {}, false});
    items.push_back(platform::MenuItem::separatorItem());
  }
  items.push_back({texts::kMenuToggleMic, actions_.toggleMic, {}, false});
  items.push_back(platform::MenuItem::separatorItem());
  items.push_back({texts::kMenuShowWindow, actions_.showWindow, {}, false});
  items.push_back(platform::MenuItem::separatorItem());
  items.push_back({texts::kMenuQuit, actions_.quit, QKeySequence(Qt::CTRL | Qt::Key_Q), false});
  item_->setMenu(items);
}

void TrayMicrophone::setScreenShared(bool shared) {
  if (shared == screenShared_) return;
  screenShared_ = shared;
  showIcon();
  buildMenu();
}

void TrayMicrophone::setMuted(bool muted) {
  muted_ = muted;
  showIcon();
}

void TrayMicrophone::setUnreadCount(qint64 count) {
  unread_ = count;
  showIcon();
}

const QIcon& TrayMicrophone::iconOf(bool muted, bool shared, qint64 unread) {
  // Past nine the badge reads "9+": one look for every larger count.
  unread = std::clamp<qint64>(unread, 0, 10);
  const auto key = std::make_tuple(muted, shared, unread);
  if (auto found = looks_.find(key); found != looks_.end()) return found->second;
  QIcon icon;
  if (unread > 0) {
    icon = withBadge(iconOf(muted, shared, 0), unread);
  } else if (shared) {
    icon = withShareMark(iconOf(muted, false, 0));
  } else if (muted) {
    icon = tintedImage(QStringLiteral("mic.slash.fill"), kSystemRed, 14);
  } else {
    // A symbolic icon from the theme is what tray hosts recolour to their
    // panel; the project's own artwork is the fallback.
    const QIcon fallback(QStringLiteral(":/symbols/mic.fill.svg"));
    icon = QIcon::fromTheme(QStringLiteral("korvel-meet-mic-symbolic"), fallback);
  }
  return looks_.emplace(key, icon).first->second;
}

void TrayMicrophone::showIcon() {
  if (!item_) return;
  item_->setIcon(iconOf(muted_, screenShared_, unread_));
  QString toolTip = QString::fromUtf8(muted_ ? kMutedDescription : kUnmutedDescription);
  if (screenShared_) toolTip += QStringLiteral("\n") + texts::kScreenShownToolTip;
  item_->setToolTip(toolTip);
}

void TrayMicrophone::remove() {
  if (auto* item = std::exchange(item_, nullptr)) item->remove();
}

QIcon TrayMicrophone::overlaid(const QIcon& icon, const std::function<void(QPainter&, int size)>& draw) {
  QIcon result;
  for (int size : {16, 22, 24, 32, 48}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    icon.paint(&painter, image.rect());
    draw(painter, size);
    painter.end();
    result.addPixmap(QPixmap::fromImage(image));
  }
  return result;
}

QIcon TrayMicrophone::withBadge(const QIcon& icon, qint64 count) {
  return overlaid(icon, [count](QPainter& painter, int size) {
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
  });
}

QIcon TrayMicrophone::withShareMark(const QIcon& icon) {
  return overlaid(icon, [](QPainter& painter, int size) {
    // A filled screen in the bottom left corner: the microphone's colour
    // stays readable beside it, and the unread badge keeps the top right.
    const double width = size * 0.55;
    const QRectF screen(0, size - width * 0.75, width, width * 0.75);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSharePurple);
    painter.drawRoundedRect(screen, size * 0.06, size * 0.06);
  });
}

QIcon TrayMicrophone::tintedImage(const QString& symbolName, const QColor& color, double pointSize) {
  const QString path = QStringLiteral(":/symbols/") + symbolName + QStringLiteral(".svg");
  if (!QFile::exists(path)) return {};
  // Drawn by Qt's SVG icon engine, a plug-in loaded at the first drawing: a
  // start without a tray never loads the SVG library.
  const QIcon symbol(path);
  QIcon icon;
  // The nominal size and the sizes tray hosts ask for, each drawn crisp.
  for (int size : {int(pointSize), 16, 22, 24, 32, 48}) {
    const QPixmap drawn = symbol.pixmap(QSize(size, size), 1.0);
    if (drawn.isNull()) return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawPixmap(QRect(0, 0, size, size), drawn);
    // Source-atop paints the colour only where the symbol has ink.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(image.rect(), color);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace host
