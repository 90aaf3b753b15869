/*
 * Asks which screen or window to share and passes the answer to a shared DisplayCaptureRequest.
 * show() brings the window forward, builds the dialog and opens it; build() decides once, from the
 * sources present then, between a fixed whole-desktop preview and a list that fillSources()
 * refills when the sources change. share() chooses a row, and close() refuses if there has been no
 * answer. Both set answered_ before they call the request, so the dialog answers it at most once.
 */
#include "app/widgets/screen_share_dialog.h"

#include "app/log.h"
#include "app/meet_app.h"
#include "app/texts.h"
#include "app/theme.h"
#include "app/widgets/modal_barrier.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace app {
namespace {

constexpr QSize kThumbnail(160, 100);

// The engine offers no choice: the one source is the whole desktop.
bool wholeDesktopOnly(const QList<plugins::DisplaySource>& sources) {
  return sources.size() == 1 && !sources.first().isWindow && sources.first().name.isEmpty();
}

// screenNumber counts from 1 and is used only when there are several screens; a window ignores
// both numbers.
QString nameOf(const plugins::DisplaySource& source, int screenNumber, int screenCount) {
  if (source.isWindow) return source.name;
  // The engine names screens in English ("Entire screen", "Screen 1").
  return screenCount == 1 ? texts::kShareScreen : texts::kShareScreenNumbered.arg(screenNumber);
}

QPixmap thumbnailOf(const plugins::DisplaySource& source, const QStyle* style) {
  // Scaled to fit inside 160 by 100 with its proportions kept: a 1920 by 1080 image becomes 160 by
  // 90.
  if (!source.thumbnail.isNull())
    return QPixmap::fromImage(source.thumbnail.scaled(kThumbnail, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return style->standardIcon(source.isWindow ? QStyle::SP_TitleBarNormalButton : QStyle::SP_ComputerIcon)
      .pixmap(48, 48);
}

}  // namespace

ScreenShareDialog* ScreenShareDialog::show(QWidget* context, std::shared_ptr<plugins::DisplayCaptureRequest> request) {
  MeetApp* frame = MeetApp::of(context);
  if (!frame) {
    request->refuse();
    return nullptr;
  }
  // The question belongs to the main window: it comes forward to ask it.
  QWidget* window = frame->window();
  // showNormal() would also undo a maximised state, so a window that is already visible is only
  // raised and activated.
  if (window->isHidden() || window->isMinimized()) window->showNormal();
  window->raise();
  window->activateWindow();

  auto* dialog = new ScreenShareDialog(std::move(request), frame);
  dialog->barrier()->onDismiss = [dialog] { dialog->close(); };
  // The keyboard starts on the choice: the list, or the one thing to show.
  dialog->open(dialog->sources_ ? static_cast<QWidget*>(dialog->sources_) : dialog->shareButton_);
  debugLog(texts::kShareAskedLine);
  return dialog;
}

ScreenShareDialog::ScreenShareDialog(std::shared_ptr<plugins::DisplayCaptureRequest> request, MeetApp* frame)
    : ModalDialog(frame), request_(std::move(request)) {
  setObjectName(QStringLiteral("screenShareDialog"));
  static const bool accessibleAsDialog = (readAsDialog(staticMetaObject.className()), true);
  Q_UNUSED(accessibleAsDialog);
  setAccessibleName(texts::kShareTitle);
  build();

  const QPointer<ScreenShareDialog> self(this);
  // The request is shared and may outlive the dialog, so both callbacks hold a guarded pointer. In
  // the whole-desktop form sources_ is null and a change of sources is ignored.
  request_->onSourcesChanged = [self] {
    if (self && self->sources_) self->fillSources();
  };
  request_->onWithdrawn = [self] {
    if (!self) return;
    debugLog(texts::kShareWithdrawnLine);
    // Marks the request as answered, so that close() takes the layer away without refusing what
    // was already withdrawn.
    self->answered_ = true;
    self->close();
  };
}

void ScreenShareDialog::build() {
  setMinimumWidth(420);
  setMaximumWidth(600);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);

  auto* title = new QLabel(texts::kShareTitle, this);
  title->setObjectName(QStringLiteral("shareTitle"));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  title->setFont(bold);
  column->addWidget(title);

  const QList<plugins::DisplaySource> sources = request_->sources();
  auto* prompt = new QLabel(this);
  prompt->setObjectName(QStringLiteral("sharePrompt"));
  prompt->setWordWrap(true);
  column->addWidget(prompt);
  if (wholeDesktopOnly(sources)) {
    prompt->setText(texts::kShareWholeDesktop);
    auto* preview = new QLabel(this);
    preview->setObjectName(QStringLiteral("shareThumbnail"));
    preview->setPixmap(thumbnailOf(sources.first(), style()));
    preview->setAccessibleName(texts::kShareScreen);
    column->addWidget(preview, 0, Qt::AlignHCenter);
  } else {
    prompt->setText(texts::kShareChoose);
    sources_ = new QListWidget(this);
    sources_->setObjectName(QStringLiteral("shareSources"));
    sources_->setAccessibleName(texts::kShareChoose);
    sources_->setIconSize(kThumbnail);
    sources_->setMinimumHeight(240);
    prompt->setBuddy(sources_);
    connect(sources_, &QListWidget::itemDoubleClicked, this, [this] { share(); });
    column->addWidget(sources_);
    focusOrder_.append(sources_);
    // Runs before shareButton_ exists, which is why fillSources() tests that pointer and the
    // button's enabled state is set again below.
    fillSources();
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(texts::kShareCancel, this);
  cancel->setObjectName(QStringLiteral("shareCancelButton"));
  cancel->setFlat(true);
  connect(cancel, &QPushButton::clicked, this, &ScreenShareDialog::close);
  buttons->addWidget(cancel);
  focusOrder_.append(cancel);
  shareButton_ = new QPushButton(texts::kShareButton, this);
  shareButton_->setObjectName(QStringLiteral("shareButton"));
  shareButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                             "border-radius: 6px; padding: 8px 18px; }")
                                  .arg(theme::kAccent.name()));
  connect(shareButton_, &QPushButton::clicked, this, [this] { share(); });
  buttons->addWidget(shareButton_);
  focusOrder_.append(shareButton_);
  if (sources_) shareButton_->setEnabled(sources_->count() > 0);
  column->addLayout(buttons);
}

void ScreenShareDialog::fillSources() {
  const QList<plugins::DisplaySource> sources = request_->sources();
  // Row and text are read before clear(), which deletes the items and the current row with them.
  const int chosenRow = sources_->currentRow();
  const QString chosenName = sources_->currentItem() ? sources_->currentItem()->text() : QString();
  int screenCount = 0;
  for (const auto& source : sources) screenCount += source.isWindow ? 0 : 1;
  sources_->clear();
  int screenNumber = 0;
  int rowOfChosen = -1;
  for (const auto& source : sources) {
    // The number moves on only for screens: the order screen, window, screen numbers the two
    // screens 1 and 2.
    const QString name = nameOf(source, source.isWindow ? 0 : ++screenNumber, screenCount);
    // A window's title is outside text: an item shows it as plain text.
    new QListWidgetItem(QIcon(thumbnailOf(source, style())), name, sources_);
    // Sources are matched by the name shown; where several share it, the first one wins.
    if (rowOfChosen < 0 && !chosenName.isEmpty() && name == chosenName) rowOfChosen = sources_->count() - 1;
  }
  // The choice stays on the same source while the list changes.
  sources_->setCurrentRow(rowOfChosen >= 0 ? rowOfChosen : qBound(0, chosenRow, sources_->count() - 1));
  if (shareButton_) shareButton_->setEnabled(sources_->count() > 0);
}

void ScreenShareDialog::share() {
  if (answered_) return;
  int row = 0;
  QString name = texts::kShareScreen;
  if (sources_) {
    row = sources_->currentRow();
    // With nothing selected the request stays unanswered and the dialog stays open.
    if (row < 0 || !sources_->item(row)) return;
    name = sources_->item(row)->text();
  }
  answered_ = true;
  debugLog(texts::kShareChosenLine.arg(name));
  // Items were added in the order of request_->sources(), so the row serves as the index of the
  // source; the whole-desktop form passes 0.
  request_->choose(row);
  close();
}

void ScreenShareDialog::close() {
  if (!isShown()) return;
  // Reads the old value and marks the request answered in one step, so a close() entered again
  // from within refuse() does not refuse twice.
  if (!std::exchange(answered_, true)) {
    debugLog(texts::kShareRefusedLine);
    request_->refuse();
  }
  request_->onSourcesChanged = {};
  request_->onWithdrawn = {};
  closeLayer();
}

}  // namespace app
