#include "plugins/proxy/proxy_login_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace plugins {

void askWithDialog(const QString& proxy, const QString& realm, ProxyLogin::Answered answered) {
  QWidget* over = QApplication::activeWindow();
  if (!over && !QApplication::topLevelWidgets().isEmpty()) over = QApplication::topLevelWidgets().first();
  QDialog dialog(over);
  dialog.setObjectName(QStringLiteral("proxyLogin"));
  dialog.setWindowTitle(QStringLiteral("Вход на прокси-сервер"));
  auto* form = new QFormLayout(&dialog);
  auto* about = new QLabel(&dialog);
  about->setTextFormat(Qt::PlainText);  // the realm is the proxy's text
  about->setWordWrap(true);
  about->setText(realm.isEmpty() ? QStringLiteral("Прокси-сервер %1 просит войти.").arg(proxy)
                                 : QStringLiteral("Прокси-сервер %1 просит войти: «%2».").arg(proxy, realm));
  form->addRow(about);
  auto* user = new QLineEdit(&dialog);
  user->setObjectName(QStringLiteral("proxyUser"));
  auto* password = new QLineEdit(&dialog);
  password->setObjectName(QStringLiteral("proxyPassword"));
  password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("Пользователь"), user);
  form->addRow(QStringLiteral("Пароль"), password);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Войти"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Answered as the button is pressed: requests waiting inside the dialog's loop go on at once.
  QObject::connect(&dialog, &QDialog::finished, &dialog, [&, answered](int result) {
    if (result == QDialog::Accepted)
      answered(ProxyLogin::Credentials{user->text(), password->text()});
    else
      answered(std::nullopt);
  });
  form->addRow(buttons);
  user->setFocus();
  dialog.exec();
}

}  // namespace plugins
