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
  // Notices lie on top of everything, at the bottom edge; the area lets clicks
  // through where it has no notice.
  notices_ = new QWidget(this);
  notices_->setObjectName(QStringLiteral("notices"));
  notices_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  auto* column = new QVBoxLayout(notices_);
  column->setContentsMargins(16, 16, 16, 16);
  column->addStretch();
  notices_->hide();
  layers->addWidget(notices_);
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
    if (notices_->findChildren<QWidget*>(QStringLiteral("notice"), Qt::FindDirectChildrenOnly).isEmpty())
      notices_->hide();
  });
  notice->show();
  notices_->show();
  notices_->raise();
}

}  // namespace app
