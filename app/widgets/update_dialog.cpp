/*
 * Shows a new version with its optional changelog and hands the download URL to the UrlLauncher
 * plugin. show() builds the dialog and opens it with the focus on its first button; a required
 * update gets neither a dismissal callback nor the Skip and Later buttons. The download runs as a
 * coroutine that can outlast the dialog: on success it closes the dialog and shows a notice on the
 * frame, on failure it leaves the dialog open and shows the error.
 */
#include "app/widgets/update_dialog.h"

#include "app/app_context.h"
#include "app/meet_app.h"
#include "app/theme.h"
#include "app/widgets/modal_barrier.h"
#include "app/widgets/notice.h"
#include "app/texts.h"
#include "plugins/url_launcher/url_launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <stdexcept>

namespace app {

UpdateDialog* UpdateDialog::show(QWidget* context, const UpdateInfo& info) {
  MeetApp* frame = MeetApp::of(context);
  if (!frame) return nullptr;
  auto* dialog = new UpdateDialog(info, frame);
  // For a required update the callback stays empty, so the barrier ignores presses and Escape.
  if (!info.isRequired) dialog->barrier()->onDismiss = [dialog] { dialog->close(); };
  // The keyboard starts on the dialog's first button (a required update's only one).
  dialog->open(dialog->focusOrder_.first());
  return dialog;
}

// Goes through the button, so Enter takes the same path as a mouse click.
void UpdateDialog::pressDefault() { download_->click(); }

UpdateDialog::UpdateDialog(const UpdateInfo& info, MeetApp* frame) : ModalDialog(frame), info_(info) {
  setObjectName(QStringLiteral("updateDialog"));
  static const bool accessibleAsDialog = (readAsDialog(staticMetaObject.className()), true);
  Q_UNUSED(accessibleAsDialog);
  setAccessibleName(info_.isRequired ? texts::kUpdateTitleRequired : texts::kUpdateTitle);
  build();
}

void UpdateDialog::build() {
  setMinimumWidth(420);
  setMaximumWidth(560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);

  auto* titleRow = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
  titleRow->addWidget(icon);
  auto* title = new QLabel(info_.isRequired ? texts::kUpdateTitleRequired
                                            : texts::kUpdateTitle,
                           this);
  title->setObjectName(QStringLiteral("updateTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  title->setFont(bold);
  titleRow->addWidget(title, 1);
  column->addLayout(titleRow);

  auto* body = new QWidget;
  auto* lines = new QVBoxLayout(body);
  lines->setContentsMargins(0, 8, 0, 8);
  // The labels go into body and stack in the order of the calls; scale multiplies the default
  // point size, so 0.9 turns 10 points into 9.
  auto addLine = [&](const QString& text, const char* name, double scale = 1.0, bool boldText = false) {
    auto* label = new QLabel(body);
    // Manifest text is shown exactly as written: markup is not interpreted
    // (an <img> of a local file froze the window), line breaks stay.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setBold(boldText);
    label->setFont(font);
    lines->addWidget(label);
  };
  addLine(texts::kNewVersion + info_.version, "updateVersion");
  // Without a changelog the heading is left out along with the text.
  if (info_.changelog) {
    addLine(texts::kChangelogHeading, "updateChangelogHeading", 1.0, true);
    addLine(*info_.changelog, "updateChangelog", 0.9);
  }
  addLine(texts::kUpdateHint, "updateHint", 0.9);
  lines->addStretch();
  auto* scroll = new QScrollArea(this);
  // The scroll area takes ownership of body, which was created without a parent. Being resizable,
  // it fits body to its own width so that the labels wrap, and text beyond the 360 pixel limit
  // scrolls.
  scroll->setWidget(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(360);
  column->addWidget(scroll);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  if (!info_.isRequired) {
    auto* skip = new QPushButton(texts::kSkip, this);
    skip->setFlat(true);
    connect(skip, &QPushButton::clicked, this, [this] {
      // Not awaited: the dialog closes while the version is being stored.
      UpdateService::skipVersion(info_.version);
      close();
    });
    buttons->addWidget(skip);
    focusOrder_.append(skip);
    auto* later = new QPushButton(texts::kLater, this);
    later->setFlat(true);
    connect(later, &QPushButton::clicked, this, &UpdateDialog::close);
    buttons->addWidget(later);
    focusOrder_.append(later);
  }
  auto* download = new QPushButton(texts::kDownload, this);
  download->setObjectName(QStringLiteral("downloadButton"));
  download->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                         "border-radius: 6px; padding: 8px 18px; }")
                              .arg(theme::kAccent.name()));
  // The returned task is dropped: a QCoro task starts at once and runs on without being awaited.
  connect(download, &QPushButton::clicked, this, [this] { _downloadUpdate(); });
  buttons->addWidget(download);
  focusOrder_.append(download);
  download_ = download;
  column->addLayout(buttons);
}

QCoro::Task<void> UpdateDialog::_downloadUpdate() {
  // The dialog may be deleted during either co_await, so info_ is read before the first one and
  // afterwards the dialog is reached only through self.
  const QPointer<UpdateDialog> self(this);
  QWidget* frame = MeetApp::of(this);
  const QPointer<QWidget> context(frame);
  try {
    const QUrl url(info_.downloadUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) throw std::invalid_argument("Invalid URL");
    // The manifest is outside input: only an https address of some host is opened.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
      throw std::invalid_argument("Not an https URL");
    auto launcher = AppContext::current().engine->plugin<plugins::UrlLauncher>();
    if (!launcher) throw std::runtime_error("Cannot launch URL");
    const bool launchable = co_await launcher->canLaunch(url);
    if (!launchable) throw std::runtime_error("Cannot launch URL");
    co_await launcher->launch(url);
    // closeLayer() only schedules the deletion, so self can still be set for a dialog that is
    // already closed; isShown() catches that case. Someone who closed the dialog meanwhile gets no
    // notice.
    if (!self || !self->isShown()) co_return;
    self->close();
    NoticeOptions started;
    started.actionLabel = QStringLiteral("OK");
    started.persist = true;
    started.displayTime = std::chrono::seconds(5);
    // The notice is placed through the frame, because the dialog just closed is about to be
    // deleted.
    showNotice(context, texts::kDownloadStarted, started);
  } catch (const std::exception& error) {
    // Rejected URLs, a missing launcher and exceptions from the awaited calls all arrive here. The
    // dialog is not closed, so the download can be tried again.
    if (!self || !self->isShown()) co_return;
    NoticeOptions failed;
    failed.error = true;
    showNotice(context, texts::kLaunchFailed + QString::fromUtf8(error.what()), failed);
  }
}

}  // namespace app
