#include "app/meet_app.h"

#include "app/webview_screen.h"

#include <QStackedLayout>

namespace app {

MeetApp::MeetApp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("meetApp"));
  setWindowTitle(QString::fromUtf8(kTitle));
  auto* layers = new QStackedLayout(this);
  layers->setStackingMode(QStackedLayout::StackAll);
  layers->setContentsMargins(0, 0, 0, 0);
  home_ = new WebViewScreen(this);
  layers->addWidget(home_);
}

}  // namespace app
