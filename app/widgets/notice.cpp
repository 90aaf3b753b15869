#include "app/widgets/notice.h"

#include "app/app_context.h"
#include "app/meet_app.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace app {
namespace {

// On the program's clock, so that tests move time instead of waiting it out.
QCoro::Task<void> dismissLater(QPointer<QWidget> notice, std::chrono::milliseconds displayTime) {
  co_await AppContext::current().clock->wait(displayTime);
  if (notice) notice->deleteLater();
}

constexpr char kNoticeName[] = "notice";

// To a screen reader a notice is an alert, named by its text: it is read out
// as it appears, wherever the focus is.
QAccessibleInterface* accessibleNotice(const QString& className, QObject* object) {
  if (className == QLatin1String("QFrame") && object->objectName() == QLatin1String(kNoticeName))
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
  return nullptr;
}

}  // namespace

QWidget* showNotice(QWidget* context, const QString& text, const NoticeOptions& options) {
  MeetApp* frame = MeetApp::of(context);
  if (!frame) return nullptr;
  static const bool accessibleAsAlert = (QAccessible::installFactory(accessibleNotice), true);
  Q_UNUSED(accessibleAsAlert);
  auto* notice = new QFrame(frame);
  notice->setObjectName(QString::fromLatin1(kNoticeName));
  notice->setAccessibleName(text);
  notice->setAutoFillBackground(true);
  QPalette pal = notice->palette();
  pal.setColor(QPalette::Window, options.error ? QColor(0xD3, 0x2F, 0x2F) : QColor(0x32, 0x32, 0x36));
  pal.setColor(QPalette::WindowText, Qt::white);
  notice->setPalette(pal);
  auto* row = new QHBoxLayout(notice);
  row->setContentsMargins(16, 10, 10, 10);
  auto* label = new QLabel(notice);
  label->setTextFormat(Qt::PlainText);  // may hold a file name the page chose
  label->setText(text);
  label->setObjectName(QStringLiteral("noticeText"));
  label->setWordWrap(true);
  row->addWidget(label, 1);
  if (!options.actionLabel.isEmpty()) {
    auto* action = new QPushButton(options.actionLabel, notice);
    action->setFlat(true);
    action->setObjectName(QStringLiteral("noticeAction"));
    if (options.onAction) QObject::connect(action, &QPushButton::clicked, notice, options.onAction);
    QObject::connect(action, &QPushButton::clicked, notice, &QObject::deleteLater);
    row->addWidget(action);
  }
  frame->addNotice(notice);
  QAccessibleEvent alert(notice, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  if (!options.persist) dismissLater(notice, options.displayTime);
  return notice;
}

}  // namespace app
