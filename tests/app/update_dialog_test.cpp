// The update dialog and its notices, driven like a user would, offscreen.
#include "app/app_context.h"
#include "app/log.h"
#include "app/meet_app.h"
#include "app/webview_screen.h"
#include "app/texts.h"
#include "app/widgets/update_dialog.h"
#include "plugins/preferences/settings_preferences.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_engine.h"
#include "tests/support/manual_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/recording_launcher.h"

#include "tests/support/ui_test_context.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using app::UpdateDialog;
using app::UpdateInfo;
using namespace testing_support;

namespace {

// The tests drive the update dialog inside a real MeetApp frame with simulated clicks and keys,
// and check its contents, the ways it closes and what each button leaves behind. The fixture
// publishes the launcher and the preferences before it builds the frame, then open() shows a
// dialog over the home screen and lets pending events run. Results are read from the launcher's
// list, the stored skip version, the notice area and the inherited log. A closed dialog gets
// deleted, so tests that look at it afterwards hold it in a QPointer taken before the action.
class Dialog : public ::testing::Test, protected UiTestContext {
 protected:
  void SetUp() override {
    engine.publish<plugins::UrlLauncher>(launcher);
    engine.publish<plugins::PreferencesStore>(preferences);
    frame = std::make_unique<app::MeetApp>();
    frame->resize(1000, 700);
    // Keyboard focus needs a visible window, and the dialog opens inside this one.
    frame->show();
    drainEvents();
    log.clear();  // what the screen under the dialog logs at its start
  }
  // The widgets go while the inherited engine, clock and log still exist.
  void TearDown() override {
    frame.reset();
  }

  // A missing changelog and an empty one are different inputs, hence the optional. The version is
  // fixed at 9.1.0, which the skip test expects to read back.
  UpdateDialog* open(bool required, std::optional<QString> changelog = std::nullopt,
                     QString url = "https://meet.korvel.ru/downloads/KorvelMeet.dmg") {
    UpdateDialog* dialog = UpdateDialog::show(frame->home(), UpdateInfo{"9.1.0", url, changelog, required});
    drainEvents();
    return dialog;
  }
  // Titles keep the order in which findChildren returns them, so the expected lists check order as
  // well as presence.
  QStringList buttons(UpdateDialog* dialog) {
    QStringList titles;
    for (auto* b : dialog->findChildren<QPushButton*>()) titles.append(b->text());
    return titles;
  }
  // The marker tells a label that was never created from one with empty text, which gives "".
  QString text(UpdateDialog* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("(absent)");
  }
  QWidget* barrier() { return frame->findChild<QWidget*>("modalBarrier"); }
  // Notices come in child order, so the tests take the last one as the newest.
  QStringList notices() {
    QStringList texts;
    for (auto* l : frame->noticeArea()->findChildren<QLabel*>("noticeText")) texts.append(l->text());
    return texts;
  }
  // A title that matches no button clicks nothing and reports nothing; it shows only in the
  // caller's later checks.
  void click(UpdateDialog* dialog, const QString& title) {
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->text() == title) QTest::mouseClick(b, Qt::LeftButton);
    // The button's action and the dialog's deletion may need further event loop turns, so callers
    // see the result only after this.
    drainEvents();
  }
  QString skipped() {
    // The outer optional is filled when the read finishes, the inner one when the key has a value.
    // If either is empty the result is "(none)".
    std::optional<std::optional<QString>> v;
    // The lambda captures nothing and takes parameters instead: a coroutine keeps its parameters
    // in its own frame, while captures would die with the temporary lambda. The store is passed by
    // value, so it stays alive during the read.
    [](auto p, auto& out) -> QCoro::Task<void> { const QString key("skip_version");
      out = co_await p->getString(key);
    }(preferences, v);
    return v && *v ? **v : QString("(none)");
  }

  // Must stay above preferences, whose initialiser asks it for a path. It is also destroyed after
  // them, so the directory outlives the fixture's own use of the store.
  QTemporaryDir dir;
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::shared_ptr<plugins::SettingsPreferences> preferences =
      std::make_shared<plugins::SettingsPreferences>(dir.filePath("p.ini"));
  // Left empty until SetUp, because the services must be published before the screen starts.
  std::unique_ptr<app::MeetApp> frame;
};

TEST_F(Dialog, TitlesButtonsAndBody) {
  UpdateDialog* optional = open(false, QString("Fixes"));
  EXPECT_EQ(text(optional, "updateTitle"), "Обновление клиента");
  EXPECT_EQ(buttons(optional), QStringList({"Пропустить", "Позже", "Скачать"}));
  EXPECT_EQ(text(optional, "updateVersion"), "Доступна новая версия: 9.1.0");
  EXPECT_EQ(text(optional, "updateChangelogHeading"), "Что нового:");
  EXPECT_EQ(text(optional, "updateChangelog"), "Fixes");
  EXPECT_EQ(text(optional, "updateHint"), app::texts::kUpdateHint);
  optional->close();

  // A required update offers no way to skip or postpone. Without a changelog both the heading and
  // the body are left out.
  UpdateDialog* required = open(true);
  EXPECT_EQ(text(required, "updateTitle"), "Требуется срочное обновление клиента");
  EXPECT_EQ(buttons(required), QStringList({"Скачать"}));
  EXPECT_EQ(text(required, "updateChangelogHeading"), "(absent)");
  EXPECT_EQ(text(required, "updateChangelog"), "(absent)");
  required->close();

  // An empty changelog still counts as given: the heading stays, with an empty body below it.
  UpdateDialog* empty = open(false, QString(""));
  EXPECT_EQ(text(empty, "updateChangelogHeading"), "Что нового:");
  EXPECT_EQ(text(empty, "updateChangelog"), "");
  empty->close();

  // The changelog is plain text: markup stays visible, line breaks stay.
  const QString marked = "<b>Faster</b> start\n<img src=\"file:///etc/hostname\">\n- fixes & more";
  UpdateDialog* markup = open(false, marked);
  auto* changelog = markup->findChild<QLabel*>("updateChangelog");
  ASSERT_NE(changelog, nullptr);
  // QLabel's default format guesses, and would render this text as HTML, image tag included. Plain
  // text must be set explicitly.
  EXPECT_EQ(changelog->textFormat(), Qt::PlainText);
  EXPECT_EQ(changelog->text(), marked);
  const int oneLine = changelog->fontMetrics().lineSpacing();
  // The text has two line breaks and so three lines. With a line spacing of 16 the label must ask
  // for at least 48 pixels.
  EXPECT_GE(changelog->sizeHint().height(), 3 * oneLine) << "three lines stay three lines";
}

TEST_F(Dialog, AClickOutsideAndEscapeCloseOnlyAnOptionalUpdate) {
  for (bool required : {true, false}) {
    SCOPED_TRACE(required);
    // Way 0 is a click on the barrier, way 1 is Escape; with both kinds of update that makes four
    // runs.
    for (int way = 0; way < 2; ++way) {
      UpdateDialog* dialog = open(required);
      QPointer<UpdateDialog> alive(dialog);
      if (way == 0)
        QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(5, 5));
      else
        QTest::keyClick(barrier(), Qt::Key_Escape);
      drainEvents();
      // A required dialog must still be shown and an optional one must not. The null check comes
      // first so that a deleted dialog is not touched.
      EXPECT_EQ(!alive.isNull() && dialog->isShown(), required);
      // A required dialog survives both attempts and has to be closed here, or its barrier could
      // be the one found in the next round.
      if (alive) dialog->close();
      drainEvents();
    }
  }
  // Dismissing a dialog is not skipping: no version may be stored.
  EXPECT_EQ(skipped(), "(none)");
}

TEST_F(Dialog, TheKeyboardAloneWorksItAndAScreenReaderReadsADialog) {
  frame->activateWindow();
  // Without an active window QApplication::focusWidget() returns null, and each focus check below
  // depends on it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
  QWidget* before = frame->home();
  before->setFocusPolicy(Qt::StrongFocus);
  // The home screen holds the focus before the dialog opens, so the test can see it come back.
  before->setFocus();
  auto focused = [] {
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    return button ? button->text() : QStringLiteral("(no button)");
  };
  // Keys go to whatever has the focus at that moment, so a focus that moved wrongly also sends the
  // next key to the wrong place.
  auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    drainEvents();
  };

  UpdateDialog* optional = open(false);
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(optional);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->role(), QAccessible::Dialog);
  EXPECT_EQ(reader->text(QAccessible::Name), "Обновление клиента");
  // Focus on the first button; Tab and Shift+Tab go round the buttons and never leave the dialog.
  EXPECT_EQ(focused(), "Пропустить");
  // Starting from "Пропустить", three Tabs pass the other two buttons and wrap to the start. Two
  // steps back then wrap to "Скачать" and reach "Позже".
  const struct {
    Qt::KeyboardModifiers modifiers;
    const char* lands;
  } steps[] = {{{}, "Позже"}, {{}, "Скачать"}, {{}, "Пропустить"}, {Qt::ShiftModifier, "Скачать"},
               {Qt::ShiftModifier, "Позже"}};
  for (const auto& step : steps) {
    // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier still set.
    press(step.modifiers ? Qt::Key_Backtab : Qt::Key_Tab, step.modifiers);
    EXPECT_EQ(focused(), step.lands);
  }
  // Enter presses the focused button ("Позже" closes), and the focus goes back where it was.
  QPointer<UpdateDialog> alive(optional);
  press(Qt::Key_Return);
  EXPECT_TRUE(alive.isNull() || !optional->isShown());
  EXPECT_EQ(QApplication::focusWidget(), before);
  EXPECT_TRUE(launcher->launched.isEmpty());

  // Escape from a focused button closes an optional update.
  alive = open(false);
  press(Qt::Key_Escape);
  EXPECT_TRUE(alive.isNull() || !alive->isShown());

  // A required update: focus on its only button, Tab stays on it, Enter downloads.
  UpdateDialog* required = open(true);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(required)->text(QAccessible::Name),
            "Требуется срочное обновление клиента");
  EXPECT_EQ(focused(), "Скачать");
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), "Скачать");
  press(Qt::Key_Escape);
  EXPECT_TRUE(required->isShown());
  // Key_Enter is the keypad's key, while Key_Return above is the main one; both must press the
  // focused button.
  press(Qt::Key_Enter);
  EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl("https://meet.korvel.ru/downloads/KorvelMeet.dmg")});
}

TEST_F(Dialog, PressesInsideAnOptionalDialogDoNotCloseIt) {
  UpdateDialog* dialog = open(false);
  QPointer<UpdateDialog> alive(dialog);
  const auto buttons = dialog->findChildren<QPushButton*>();
  ASSERT_GE(buttons.size(), 2);
  // The gap between the first two buttons, in the dialog's coordinates.
  const QRect first = buttons[0]->geometry(), second = buttons[1]->geometry();
  // Button geometry is relative to the buttons' parent, so the midpoint is mapped to the dialog.
  // With edges at 99 and 108 the press lands at x = 103, on neither button.
  const QPoint gap = buttons[0]->parentWidget()->mapTo(dialog, QPoint((first.right() + second.left()) / 2, first.center().y()));
  struct Press {
    const char* where;
    QWidget* widget;
    QPoint point;
  };
  const Press presses[] = {
      {"the title", dialog->findChild<QWidget*>("updateTitle"), QPoint(3, 3)},
      {"a margin", dialog, QPoint(2, 2)},
      {"a gap between buttons", dialog, gap},
  };
  for (const Press& press : presses) {
    SCOPED_TRACE(press.where);
    ASSERT_NE(press.widget, nullptr);
    QTest::mouseClick(press.widget, Qt::LeftButton, {}, press.point);
    drainEvents();
    // Stops here if the dialog was deleted, since the next line uses it.
    ASSERT_FALSE(alive.isNull());
    EXPECT_TRUE(dialog->isShown());
  }
  dialog->close();
}

TEST_F(Dialog, SkipStoresTheVersionLaterStoresNothing) {
  UpdateDialog* later = open(false);
  QPointer<UpdateDialog> laterAlive(later);
  click(later, "Позже");
  // Checks that the dialog was deleted, not merely hidden.
  EXPECT_TRUE(laterAlive.isNull());
  EXPECT_EQ(skipped(), "(none)");
  UpdateDialog* skip = open(false);
  QPointer<UpdateDialog> skipAlive(skip);
  click(skip, "Пропустить");
  EXPECT_TRUE(skipAlive.isNull());
  EXPECT_EQ(skipped(), "9.1.0");
}

TEST_F(Dialog, ASuccessfulDownloadClosesAndLeavesAPersistentNotice) {
  // A required update resists Escape and outside clicks, yet it closes once its address has been
  // opened.
  UpdateDialog* dialog = open(true);
  QPointer<UpdateDialog> alive(dialog);
  click(dialog, "Скачать");
  EXPECT_EQ(launcher->launched, QList<QUrl>{QUrl("https://meet.korvel.ru/downloads/KorvelMeet.dmg")});
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(notices(), QStringList{"Скачивание начнется в браузере. После завершения откройте пакет."});
  clock.advance(std::chrono::seconds(60));  // long past its display time it stays
  drainEvents();
  EXPECT_EQ(notices().size(), 1);
  // This notice has no time limit, so its OK button is what removes it.
  for (auto* b : frame->noticeArea()->findChildren<QPushButton*>())
    if (b->text() == "OK") QTest::mouseClick(b, Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(notices().isEmpty());
}

TEST_F(Dialog, AnAddressWithNoHandlerKeepsTheDialogAndShowsTheRedNotice) {
  struct Case {
    QString url;
    QString notice;
  };
  // The manifest's address is outside input: only https addresses are opened.
  const Case cases[] = {
      {"smb://files/KorvelMeet.dmg", "Ошибка при открытии ссылки: Not an https URL"},
      {"http://meet.korvel.ru/downloads/KorvelMeet.dmg", "Ошибка при открытии ссылки: Not an https URL"},
      {"file:///etc/passwd", "Ошибка при открытии ссылки: Not an https URL"},
      {"https:///no-host", "Ошибка при открытии ссылки: Not an https URL"},
      {"/downloads/relative.dmg", "Ошибка при открытии ссылки: Invalid URL"},
      {"not a url at all", "Ошибка при открытии ссылки: Invalid URL"},
  };
  // Two kinds of refusal: an address without a scheme is invalid, while one with another scheme,
  // or https without a host, is not an https URL. The dialog stays open after either.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toStdString());
    UpdateDialog* dialog = open(false, std::nullopt, c.url);
    QPointer<UpdateDialog> alive(dialog);
    click(dialog, "Скачать");
    drainEvents();
    EXPECT_FALSE(alive.isNull());
    EXPECT_TRUE(dialog->isShown());
    ASSERT_FALSE(notices().isEmpty());
    // The clock stands still during the loop, so earlier notices remain and only the last belongs
    // to this case.
    EXPECT_EQ(notices().last(), c.notice);
    dialog->close();
    drainEvents();
  }
  EXPECT_TRUE(launcher->launched.isEmpty()) << "nothing was opened";
  // An https address the desktop has no handler for.
  launcher->handledSchemes.removeAll("https");
  // This address passes the checks and fails only at the launcher, which gives the third message.
  UpdateDialog* dialog = open(false, std::nullopt, "https://meet.korvel.ru/downloads/KorvelMeet.dmg");
  click(dialog, "Скачать");
  drainEvents();
  EXPECT_TRUE(dialog->isShown());
  EXPECT_EQ(notices().last(), "Ошибка при открытии ссылки: Cannot launch URL");
  dialog->close();
  drainEvents();
  EXPECT_TRUE(log.isEmpty()) << "download failures are shown, not logged: " << log.join(QChar(10)).toStdString();
  clock.advance(std::chrono::milliseconds(3900));
  drainEvents();
  // Six refused addresses and one failed launch make seven. All were posted at the same manual
  // time, so 3.9 seconds later all remain, and at 4.1 seconds all are gone.
  EXPECT_EQ(notices().size(), 7) << "each shown for four seconds";
  clock.advance(std::chrono::milliseconds(200));  // then they go by themselves
  drainEvents();
  EXPECT_TRUE(notices().isEmpty());
}

}  // namespace
