#pragma once
// The user name and password a proxy asks for. The person is asked once per
// proxy in a run, in a small dialog; the answer serves the page and the
// program's own requests alike. After a cancel or a refusal by the proxy,
// its requests fail without asking until the next start. The password stays in this process's memory:
// it is never logged or written anywhere. Main thread only.

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class QAuthenticator;
class QEventLoop;

namespace plugins {

class ProxyLogin {
 public:
  struct Credentials {
    QString user;
    QString password;
  };
  using Answered = std::function<void(std::optional<Credentials>)>;
  // Asks the person, and calls `answered` once (none: cancelled) before it
  // returns. It may run a nested event loop meanwhile (a modal dialog).
  using Ask = std::function<void(const QString& proxy, const QString& realm, Answered answered)>;

  // The one of this process, asking with the dialog.
  static ProxyLogin& instance();
  explicit ProxyLogin(Ask ask);

  // Answers a proxy's request for a login into `authenticator`, before it
  // returns (as the engine and Qt's network access want it); leaves it empty
  // (the request fails) when the person cancelled or the proxy refused what it
  // was given. `proxy` names the proxy. `request` names the request that
  // asks (a page's address, one of the program's requests): the proxy asking
  // for the same one again after it got the credentials means it refused them.
  // While the person is being asked, other requests for the same proxy wait
  // for that answer instead of opening a second dialog.
  void answer(const QString& proxy, const QString& realm, QAuthenticator* authenticator, const QString& request);

 private:
  void fill(const QString& proxy, QAuthenticator* authenticator, const QString& request);

  Ask ask_;
  std::map<QString, Credentials> known_;
  // Who was given each proxy's credentials.
  std::map<QString, std::set<QString>> given_;
  // Proxies being asked for now, and the requests waiting for that answer.
  std::map<QString, std::vector<QEventLoop*>> asking_;
  // Proxies cancelled or refused in this run.
  std::set<QString> settled_;
};

}  // namespace plugins
