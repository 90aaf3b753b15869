#include "plugins/proxy/proxy_login.h"

#include "plugins/proxy/proxy_login_dialog.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QtDebug>

namespace plugins {

ProxyLogin& ProxyLogin::instance() {
  static ProxyLogin login(askWithDialog);
  return login;
}

ProxyLogin::ProxyLogin(Ask ask) : ask_(std::move(ask)) {}

void ProxyLogin::answer(const QString& proxy, const QString& realm, QAuthenticator* authenticator,
                        const QString& request) {
  if (!authenticator) return;
  if (asking_.count(proxy)) {
    // The dialog for this proxy is open further up: wait for its answer.
    QEventLoop wait;
    asking_[proxy].push_back(&wait);
    wait.exec();
    fill(proxy, authenticator, request);
    return;
  }
  // Once per proxy in a run: after a cancel or a refusal, its requests fail without asking.
  if (settled_.count(proxy)) return;
  std::set<QString>& given = given_[proxy];
  if (known_.count(proxy) && given.count(request)) {
    // Asked again for one that had them: the proxy said no.
    qWarning().noquote() << QStringLiteral("Proxy %1 refused the user name and password").arg(proxy);
    known_.erase(proxy);
    given.clear();
    settled_.insert(proxy);
    return;
  }
  if (!known_.count(proxy)) {
    qInfo().noquote() << QStringLiteral("Proxy %1 asks for a login (%2)").arg(proxy, realm);
    asking_[proxy];
    bool answered = false;
    auto whenAnswered = [this, proxy, &answered](std::optional<Credentials> entered) {
      if (std::exchange(answered, true)) return;
      if (entered)
        known_[proxy] = std::move(*entered);
      else {
        qInfo().noquote() << QStringLiteral("Proxy login for %1 cancelled").arg(proxy);
        settled_.insert(proxy);
      }
      // Those waiting inside the dialog's loop go on with the answer.
      for (QEventLoop* waiting : asking_[proxy]) waiting->quit();
      asking_.erase(proxy);
    };
    if (ask_) ask_(proxy, realm, whenAnswered);
    whenAnswered(std::nullopt);  // an ask that never answered is a cancel
  }
  fill(proxy, authenticator, request);
}

void ProxyLogin::fill(const QString& proxy, QAuthenticator* authenticator, const QString& request) {
  const auto known = known_.find(proxy);
  if (known == known_.end()) return;
  authenticator->setUser(known->second.user);
  authenticator->setPassword(known->second.password);
  given_[proxy].insert(request);
}

}  // namespace plugins
