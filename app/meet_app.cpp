#include "app/meet_app.h"

#include "app/webview_screen.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace app {

MeetApp::MeetApp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("meetApp"));
  setWindowTitle(QString::fromUtf8(kTitle));
  auto* layers = new QStackedLayout(this);
  layers->setStackingMode(QStackedLayout::StackAll);
  layers->setContentsMargins(0, 0, 0, 0);
  home_ = new WebViewScreen(this);
  layers->addWidget(home_);
  // Notices lie on top of everything along the bottom edge, and cover only
  // what they need: the page above them stays usable.
  notices_ = new QWidget(this);
  notices_->setObjectName(QStringLiteral("notices"));
  auto* column = new QVBoxLayout(notices_);
  column->setContentsMargins(16, 8, 16, 16);
  notices_->hide();
}

void MeetApp::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeNotices();
}

void MeetApp::placeNotices() {
  const int height = notices_->sizeHint().height();
  notices_->setGeometry(0, this->height() - height, width(), height);
}

MeetApp* MeetApp::of(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* frame = qobject_cast<MeetApp*>(w)) return frame;
  return nullptr;
}

void MeetApp::addModalLayer(QWidget* layer) {
  auto* layers = static_cast<QStackedLayout*>(layout());
  layers->addWidget(layer);
  layer->show();
  layer->raise();
  if (notices_->isVisible()) notices_->raise();
}

void MeetApp::addNotice(QWidget* notice) {
  static_cast<QVBoxLayout*>(notices_->layout())->addWidget(notice);
  // The area is shown while it holds a notice.
  connect(notice, &QObject::destroyed, notices_, [this] {
    // On a later turn: the notice is still half in the list while it goes.
    QMetaObject::invokeMethod(this, [this] {
      if (notices_->findChildren<QWidget*>(QStringLiteral("notice"), Qt::FindDirectChildrenOnly).isEmpty())
        notices_->hide();
      else
        placeNotices();
    }, Qt::QueuedConnection);
  });
  notice->show();
  notices_->show();
  placeNotices();
  notices_->raise();
}

}  // namespace app
