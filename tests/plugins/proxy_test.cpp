// The proxy of the program's own requests follows the web engine's rules,
// a PAC script is run as browsers run it, and a proxy's login is asked once.
#include "plugins/proxy/engine_proxy_rules.h"
#include "plugins/proxy/pac_script.h"
#include "plugins/proxy/proxy_login.h"
#include "plugins/proxy/proxy_login_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QAuthenticator>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using plugins::EngineProxyRules;
using plugins::ProxyChoice;

// Starts from an empty environment, not the machine's own, so a proxy or desktop variable set
// where the tests run cannot change a result.
QProcessEnvironment environment(const std::vector<std::pair<const char*, const char*>>& variables) {
  QProcessEnvironment env;
  for (const auto& [name, value] : variables) env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
  return env;
}

// What a choice reads as: "system", "direct", "pac <url>", or "http|socks5 host:port".
QString describe(const ProxyChoice& choice) {
  // There is no default label, so a compiler that warns about enums can point out a kind added
  // later. Only a plain proxy leaves the switch and gets its text below.
  switch (choice.kind) {
    case ProxyChoice::Kind::System: return QStringLiteral("system");
    case ProxyChoice::Kind::Direct: return QStringLiteral("direct");
    case ProxyChoice::Kind::Pac: return QStringLiteral("pac ") + choice.pacUrl.toString();
    case ProxyChoice::Kind::Proxy: break;
  }
  // The two strings go in together as %1 and %2, then the port takes %3, the marker left over.
  // Every type but Socks5Proxy reads as "http", so a wrong type such as NoProxy would show up here
  // as "http" with its host and port.
  return QStringLiteral("%1 %2:%3")
      .arg(choice.proxy.type() == QNetworkProxy::Socks5Proxy ? "socks5" : "http", choice.proxy.hostName())
      .arg(choice.proxy.port());
}

// Each row gives switches, variables and one address, and compares the choice in describe()'s
// wording. The rows rest on an order of precedence: a proxy switch beats the environment, and so
// do the settings of a desktop that has its own.
TEST(EngineProxyRules, ChooseAsTheEngineDoes) {
  // An empty `arguments` means no switches were given. `what` is printed when the row fails, so it
  // should name the rule and not the data.
  struct Case {
    const char* what;
    QStringList arguments;
    std::vector<std::pair<const char*, const char*>> variables;
    const char* url;
    const char* expected;
  };
  // Many rows differ from a neighbour in one thing, so that a failure points at one rule. A proxy
  // without a port gets 80 for http and 1080 for socks. The no_proxy entry with port 8443 does not
  // match an https address without a port, which means 443, so the proxy stays. The /8 range
  // compares the first 8 bits alone: 10 equals 10, so that address goes direct.
  const std::vector<Case> cases = {
      {"nothing set on a bare session: the environment names no proxy", {}, {}, "https://meet.korvel.ru/", "direct"},
      {"nothing set on Xfce: the environment alone", {}, {{"XDG_CURRENT_DESKTOP", "XFCE"}}, "https://x.ru/", "direct"},
      {"Xfce named first wins over an older GNOME session", {}, {{"XDG_CURRENT_DESKTOP", "XFCE"}, {"DESKTOP_SESSION", "gnome"}},
       "https://x.ru/", "direct"},
      {"the environment on LXQt", {}, {{"XDG_CURRENT_DESKTOP", "LXQt"}, {"all_proxy", "proxy.lan:1"}}, "https://x.ru/",
       "http proxy.lan:1"},
      {"nothing set on GNOME: its settings", {}, {{"XDG_CURRENT_DESKTOP", "GNOME"}}, "https://x.ru/", "system"},
      {"KDE's settings", {}, {{"XDG_CURRENT_DESKTOP", "KDE"}}, "https://x.ru/", "system"},
      {"an unknown desktop, then DESKTOP_SESSION", {}, {{"XDG_CURRENT_DESKTOP", "sway"}, {"DESKTOP_SESSION", "mate"}},
       "https://x.ru/", "system"},
      {"the older session variables", {}, {{"KDE_FULL_SESSION", "true"}}, "https://x.ru/", "system"},
      {"https_proxy for https", {}, {{"https_proxy", "http://proxy.lan:3128"}}, "https://meet.korvel.ru/", "http proxy.lan:3128"},
      {"upper case too", {}, {{"HTTPS_PROXY", "proxy.lan:3128"}}, "https://meet.korvel.ru/", "http proxy.lan:3128"},
      {"http_proxy is not for https", {}, {{"http_proxy", "proxy.lan:3128"}}, "https://meet.korvel.ru/", "direct"},
      {"all_proxy alone", {}, {{"all_proxy", "http://proxy.lan:8080"}}, "https://meet.korvel.ru/", "http proxy.lan:8080"},
      {"all_proxy before the scheme's",
       {},
       {{"all_proxy", "proxy.lan:8080"}, {"https_proxy", "other.lan:1"}},
       "https://meet.korvel.ru/",
       "http proxy.lan:8080"},
      {"socks in all_proxy", {}, {{"all_proxy", "socks5://s.lan"}}, "https://meet.korvel.ru/", "socks5 s.lan:1080"},
      {"default port", {}, {{"https_proxy", "http://proxy.lan"}}, "https://meet.korvel.ru/", "http proxy.lan:80"},
      {"SOCKS_SERVER when nothing else", {}, {{"SOCKS_SERVER", "s.lan:1081"}}, "https://x.ru/", "socks5 s.lan:1081"},
      {"no_proxy by suffix",
       {},
       {{"https_proxy", "proxy.lan:3128"}, {"no_proxy", "korvel.ru"}},
       "https://meet.korvel.ru/",
       "direct"},
      {"no_proxy with a leading dot",
       {},
       {{"https_proxy", "proxy.lan:3128"}, {"no_proxy", "example.org, .korvel.ru"}},
       "https://meet.korvel.ru/",
       "direct"},
      {"no_proxy of another host",
       {},
       {{"https_proxy", "proxy.lan:3128"}, {"no_proxy", "example.org"}},
       "https://meet.korvel.ru/",
       "http proxy.lan:3128"},
      {"no_proxy everything", {}, {{"all_proxy", "proxy.lan:3128"}, {"no_proxy", "*"}}, "https://meet.korvel.ru/", "direct"},
      {"no_proxy with a port that differs",
       {},
       {{"all_proxy", "proxy.lan:3128"}, {"no_proxy", "meet.korvel.ru:8443"}},
       "https://meet.korvel.ru/",
       "http proxy.lan:3128"},
      {"no_proxy of an address range",
       {},
       {{"all_proxy", "proxy.lan:3128"}, {"no_proxy", "10.0.0.0/8"}},
       "https://10.1.2.3/",
       "direct"},
      {"loopback never goes through", {}, {{"all_proxy", "proxy.lan:3128"}}, "https://127.0.0.1:8443/", "direct"},
      {"only no_proxy: the environment names no proxy", {}, {{"no_proxy", "*"}}, "https://x.ru/", "direct"},
      {"auto_proxy is a PAC address",
       {},
       {{"auto_proxy", "http://wpad.lan/proxy.pac"}, {"all_proxy", "proxy.lan:1"}},
       "https://x.ru/",
       "pac http://wpad.lan/proxy.pac"},
      {"GNOME's own settings win over the environment",
       {},
       {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}, {"all_proxy", "proxy.lan:1"}},
       "https://x.ru/",
       "system"},
      {"the engine's switch wins over the environment",
       {"--proxy-server=sw.lan:9000"},
       {{"all_proxy", "proxy.lan:1"}},
       "https://x.ru/",
       "http sw.lan:9000"},
      {"the switch by scheme", {"--proxy-server=http=h.lan:1;https=s.lan:2"}, {}, "https://x.ru/", "http s.lan:2"},
      {"the switch's bypass list",
       {"--proxy-server=sw.lan:9000", "--proxy-bypass-list=*.korvel.ru"},
       {},
       "https://meet.korvel.ru/",
       "direct"},
      {"the PAC switch", {"--proxy-pac-url=file:///etc/proxy.pac"}, {{"all_proxy", "p:1"}}, "https://x.ru/",
       "pac file:///etc/proxy.pac"},
      {"no proxy at all", {"--no-proxy-server"}, {{"all_proxy", "p:1"}}, "https://x.ru/", "direct"},
      {"an unreadable proxy is none", {}, {{"https_proxy", "ftp://p.lan:1"}}, "https://x.ru/", "direct"},
  };
  // EXPECT and not ASSERT inside the loop: one failing row does not hide the rows after it.
  for (const Case& c : cases) {
    // The rules are built anew for each row, so nothing read for one row reaches the next.
    const EngineProxyRules rules(c.arguments, environment(c.variables));
    EXPECT_EQ(describe(rules.choose(QUrl(QString::fromLatin1(c.url)))), QString::fromLatin1(c.expected)) << c.what;
  }
}

// One script serves the first five calls, and each address is picked to end in a particular
// branch. After that come scripts that give no answer, and then the parsing of an answer into
// proxies.
TEST(PacScript, RunsWithTheStandardHelpers) {
  // The "/secret" test stands before the last return on purpose: if the path of an https address
  // reached the script, the result would change from the fallback to the other proxy, and the
  // check below would see it.
  const QString script = QStringLiteral(R"JS(
    function FindProxyForURL(url, host) {
      if (isPlainHostName(host) || dnsDomainIs(host, ".intranet.lan")) return "DIRECT";
      if (shExpMatch(host, "*.korvel.ru")) return "PROXY proxy.lan:3128; DIRECT";
      if (isInNet(host, "10.0.0.0", "255.0.0.0")) return "SOCKS5 s.lan:1080";
      if (url.indexOf("/secret") >= 0) return "PROXY leak.lan:1";
      return "PROXY other.lan:8080";
    })JS");
  // The answer comes back as the script wrote it, with its semicolon and second entry. Splitting
  // it is left to proxiesOfPacAnswer().
  EXPECT_EQ(plugins::runPacScript(script, QUrl("https://meet.korvel.ru/a")), "PROXY proxy.lan:3128; DIRECT");
  EXPECT_EQ(plugins::runPacScript(script, QUrl("https://wiki.intranet.lan/")), "DIRECT");
  // A host without a dot is a plain name, so the first branch takes it although its domain does
  // not match.
  EXPECT_EQ(plugins::runPacScript(script, QUrl("http://printer/")), "DIRECT");
  EXPECT_EQ(plugins::runPacScript(script, QUrl("https://10.2.3.4/")), "SOCKS5 s.lan:1080");
  // An https address's path is not the script's to see.
  EXPECT_EQ(plugins::runPacScript(script, QUrl("https://x.org/secret")), "PROXY other.lan:8080");
  // Three kinds of failure end the same way, in nullopt and not in an exception or an empty
  // answer: text that does not parse, a script without the expected function, and a function that
  // throws.
  EXPECT_EQ(plugins::runPacScript(QStringLiteral("this is not a script("), QUrl("https://x.org/")), std::nullopt);
  EXPECT_EQ(plugins::runPacScript(QStringLiteral("var x = 1;"), QUrl("https://x.org/")), std::nullopt);
  EXPECT_EQ(plugins::runPacScript(QStringLiteral("function FindProxyForURL() { throw 1; }"), QUrl("https://x.org/")),
            std::nullopt);

  // Four entries give three proxies: the unreadable one is dropped without spoiling the rest. The
  // order is kept, because a PAC answer lists its proxies by preference. Plain SOCKS is taken as
  // SOCKS5.
  const QList<QNetworkProxy> proxies = plugins::proxiesOfPacAnswer("PROXY proxy.lan:3128; SOCKS s.lan:1080; junk; DIRECT");
  // ASSERT, because the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(proxies.size(), 3);
  EXPECT_EQ(proxies[0], QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.lan", 3128));
  EXPECT_EQ(proxies[1], QNetworkProxy(QNetworkProxy::Socks5Proxy, "s.lan", 1080));
  EXPECT_EQ(proxies[2].type(), QNetworkProxy::NoProxy);
}

// Follows one ProxyLogin through its states: asked and answered, refused by the proxy, then a
// second proxy where the question is cancelled. The last argument of answer() names the request,
// and a repeated name is how a refusal is recognised.
TEST(ProxyLogin, AskedOncePerProxyAndARefusalIsNotRetried) {
  int asked = 0;
  // Captured by reference below, so resetting it later turns the same callback into a person who
  // cancels.
  std::optional<plugins::ProxyLogin::Credentials> typed = plugins::ProxyLogin::Credentials{"anna", "secret"};
  // Answers before it returns, so each answer() call can be checked on the next line without
  // running an event loop.
  plugins::ProxyLogin login([&](const QString&, const QString& realm, plugins::ProxyLogin::Answered answered) {
    ++asked;
    EXPECT_EQ(realm, "Office");
    answered(typed);
  });
  // Each request gets an authenticator of its own that starts empty, so a user name in it can only
  // come from that request's answer() call.
  QAuthenticator page, manifest;
  login.answer("proxy.lan", "Office", &page, "https://meet.korvel.ru/");
  login.answer("proxy.lan", "Office", &manifest, "request 1");
  EXPECT_EQ(asked, 1) << "the page's answer serves the update check";
  EXPECT_EQ(manifest.user(), "anna");
  EXPECT_EQ(manifest.password(), "secret");

  // The proxy asks the same request again: it refused them. The request fails, and nobody is asked then.
  QAuthenticator again;
  // The name "request 1" was already given these credentials, so seeing it again means they were
  // refused. Giving them once more could repeat the failure without end.
  login.answer("proxy.lan", "Office", &again, "request 1");
  EXPECT_TRUE(again.user().isEmpty());
  EXPECT_EQ(asked, 1);
  // Once in a run: a later request fails without asking.
  QAuthenticator later;
  // A new name does not reopen the question: the refusal is kept for the proxy, not for the
  // request.
  login.answer("proxy.lan", "Office", &later, "request 2");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(later.user().isEmpty());
  // Another proxy is asked for; a cancel leaves its request failed, and the next one too.
  typed.reset();
  // The count goes from 1 to 2 and no further: the first request asks about the new proxy, and the
  // second finds the cancel remembered.
  QAuthenticator other, otherLater;
  login.answer("other.lan", "Office", &other, "request 3");
  login.answer("other.lan", "Office", &otherLater, "request 4");
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(other.user().isEmpty());
  EXPECT_TRUE(otherLater.user().isEmpty());
}

TEST(ProxyLogin, ARequestThatAsksWhileTheDialogIsOpenWaitsForItsAnswer) {
  int asked = 0;
  // The callback needs the object it is being passed to, so it goes through this pointer, which
  // must be set before the first answer() call.
  plugins::ProxyLogin* self = nullptr;
  QAuthenticator page, manifest;
  plugins::ProxyLogin login([&](const QString&, const QString&, plugins::ProxyLogin::Answered answered) {
    ++asked;
    // The person types while the dialog's loop runs; meanwhile the update check asks too.
    QTimer::singleShot(0, [answered] { answered(plugins::ProxyLogin::Credentials{"anna", "secret"}); });
    // Called from inside the first question, before it has an answer. It must join that question
    // and not open a second one; the zero timer above delivers the answer once an event loop runs.
    self->answer("proxy.lan", "Office", &manifest, "request 1");
  });
  self = &login;
  // Both authenticators are checked right after this call, so it may not return before the delayed
  // answer has reached them.
  login.answer("proxy.lan", "Office", &page, "https://meet.korvel.ru/");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(page.user(), "anna");
  EXPECT_EQ(manifest.user(), "anna");
  EXPECT_EQ(manifest.password(), "secret");
}

}  // namespace

namespace {

// What a screen reader reads of a widget: its role and name.
std::pair<QAccessible::Role, QString> readOf(QWidget* widget) {
  // May be null, for a missing widget too. The pair returned then matches none of the expected
  // ones, so the test fails on a comparison and does not crash.
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget);
  if (!read) return {QAccessible::NoRole, QString()};
  return {read->role(), read->text(QAccessible::Name)};
}

}  // namespace

TEST(ProxyLogin, TheDialogIsReadWithItsLabelsAndAnsweredFromTheKeyboard) {
  // The outer optional tells whether the callback ran at all, the inner one whether it brought a
  // login or a cancel.
  std::optional<std::optional<plugins::ProxyLogin::Credentials>> answer;
  // Whatever happens below, the dialog's loop ends.
  QTimer::singleShot(10000, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
  });
  // Set before the dialog opens, since askWithDialog() blocks in the dialog's loop; the timer
  // fires inside that loop, with the dialog already active.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // A failed ASSERT leaves this lambda only, not the test. The timer above then ends the dialog.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(readOf(dialog), std::make_pair(QAccessible::Dialog, QString("Вход на прокси-сервер")));
    // The fields are found by object name, so renaming them in the dialog breaks this test.
    auto* user = dialog->findChild<QLineEdit*>("proxyUser");
    auto* password = dialog->findChild<QLineEdit*>("proxyPassword");
    // Each field is named by its label.
    EXPECT_EQ(readOf(user), std::make_pair(QAccessible::EditableText, QString("Пользователь")));
    EXPECT_EQ(readOf(password).second, "Пароль");
    QStringList buttons;
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (readOf(b).first == QAccessible::Button) buttons.append(readOf(b).second);
    EXPECT_EQ(buttons, QStringList({"Войти", "Отмена"}));
    // The person can type at once: focus starts in the first field, and one Tab leads to the
    // second.
    EXPECT_EQ(dialog->focusWidget(), user);
    QTest::keyClicks(user, "anna");
    QTest::keyClick(user, Qt::Key_Tab);
    EXPECT_EQ(dialog->focusWidget(), password);
    QTest::keyClicks(password, "s3cret");
    // Return in the password field has to submit and close the dialog, or askWithDialog() would
    // not return until the timeout.
    QTest::keyClick(password, Qt::Key_Return);
  });
  plugins::askWithDialog("proxy.corp:3128", "Corp", [&](std::optional<plugins::ProxyLogin::Credentials> c) {
    answer = c;
  });
  // Checks both layers, called and not cancelled, before the lines below read through them.
  ASSERT_TRUE(answer && *answer);
  EXPECT_EQ((*answer)->user, "anna");
  EXPECT_EQ((*answer)->password, "s3cret");
}
