#include "plugins/proxy/engine_proxy_rules.h"

#include "common/engine_switches.h"

#include <QCoreApplication>

#include <QHostAddress>
#include <QRegularExpression>

namespace plugins {
namespace {

// A variable in either case, as the engine reads it: the name as given first.
std::optional<QString> variable(const QProcessEnvironment& environment, const QString& name) {
  for (const QString& candidate : {name, name.toUpper()})
    if (environment.contains(candidate)) return environment.value(candidate);
  return std::nullopt;
}

std::optional<QString> switchValue(const QStringList& arguments, const QString& name) {
  std::optional<QString> value;
  const QString prefix = name + QLatin1Char('=');
  for (const QString& argument : arguments)
    if (argument.startsWith(prefix)) value = argument.mid(prefix.size());  // the last one counts
  return value;
}

// Whether the desktop has proxy settings of its own, which the engine reads
// instead of the environment: GNOME's family and KDE do. Elsewhere (Xfce,
// LXQt, a bare session) the engine reads the environment alone. The desktop
// is told the way the engine tells it: XDG_CURRENT_DESKTOP's names in order,
// then the older DESKTOP_SESSION and the session variables.
bool desktopHasItsOwnSettings(const QProcessEnvironment& environment) {
  static const QStringList withSettings{QStringLiteral("GNOME"),    QStringLiteral("Unity"),
                                        QStringLiteral("X-Cinnamon"), QStringLiteral("Pantheon"),
                                        QStringLiteral("KDE"),      QStringLiteral("UKUI"),
                                        QStringLiteral("Deepin")};
  static const QStringList withoutSettings{QStringLiteral("XFCE"), QStringLiteral("LXQt")};
  const QStringList desktops =
      environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const QString& desktop : desktops) {
    if (withSettings.contains(desktop.trimmed(), Qt::CaseInsensitive)) return true;
    if (withoutSettings.contains(desktop.trimmed(), Qt::CaseInsensitive)) return false;
  }
  const QString session = environment.value(QStringLiteral("DESKTOP_SESSION"));
  static const QStringList sessionsWithSettings{QStringLiteral("gnome"), QStringLiteral("mate"),
                                                QStringLiteral("kde"),   QStringLiteral("kde4"),
                                                QStringLiteral("kde-plasma"), QStringLiteral("deepin"),
                                                QStringLiteral("ukui")};
  if (sessionsWithSettings.contains(session)) return true;
  return environment.contains(QStringLiteral("GNOME_DESKTOP_SESSION_ID")) ||
         environment.contains(QStringLiteral("KDE_FULL_SESSION"));
}

QStringList splitRules(const QString& text) {
  QStringList rules;
  for (QString rule : text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
    rules.append(rule.trimmed());
  return rules;
}

bool isLoopback(const QString& host) {
  const QString lower = host.toLower();
  if (lower == QLatin1String("localhost") || lower.endsWith(QLatin1String(".localhost"))) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

std::optional<QNetworkProxy> EngineProxyRules::parseProxy(const QString& text, QNetworkProxy::ProxyType defaultType) {
  QString value = text.trimmed();
  if (value.isEmpty()) return std::nullopt;
  if (!value.contains(QLatin1String("://")))
    value.prepend(defaultType == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5://") : QStringLiteral("http://"));
  const QUrl url(value, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  QNetworkProxy::ProxyType type;
  int defaultPort;
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    type = QNetworkProxy::HttpProxy;
    defaultPort = scheme == QLatin1String("https") ? 443 : 80;
  } else if (scheme == QLatin1String("socks") || scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) {
    type = QNetworkProxy::Socks5Proxy;
    defaultPort = 1080;
  } else if (scheme == QLatin1String("direct")) {
    return QNetworkProxy(QNetworkProxy::NoProxy);
  } else {
    return std::nullopt;  // socks4 and others: Qt has no client for them
  }
  return QNetworkProxy(type, url.host(), quint16(url.port(defaultPort)), url.userName(), url.password());
}

bool EngineProxyRules::bypasses(const QUrl& url, const QStringList& rules) {
  const QString host = url.host().toLower();
  if (isLoopback(host)) return true;
  const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
  const QHostAddress address(host);
  for (QString rule : rules) {
    rule = rule.toLower();
    if (rule == QLatin1String("*")) return true;
    if (rule.contains(QLatin1String("://"))) {
      // A scheme in the rule limits it to that scheme.
      const QString scheme = rule.section(QLatin1String("://"), 0, 0);
      if (scheme != url.scheme().toLower()) continue;
      rule = rule.section(QLatin1String("://"), 1);
    }
    // A range of addresses.
    if (rule.contains(QLatin1Char('/'))) {
      const auto subnet = QHostAddress::parseSubnet(rule);
      if (!address.isNull() && subnet.first.protocol() != QAbstractSocket::UnknownNetworkLayerProtocol &&
          address.isInSubnet(subnet))
        return true;
      continue;
    }
    // An optional port; an IPv6 address is in brackets.
    QString pattern = rule;
    std::optional<int> rulePort;
    const int colon = rule.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && rule.count(QLatin1Char(':')) == 1) {
      bool ok = false;
      const int p = rule.mid(colon + 1).toInt(&ok);
      if (ok) {
        rulePort = p;
        pattern = rule.left(colon);
      }
    } else if (rule.startsWith(QLatin1Char('[')) && rule.contains(QLatin1String("]:"))) {
      rulePort = rule.section(QLatin1String("]:"), 1).toInt();
      pattern = rule.section(QLatin1String("]:"), 0, 0).mid(1);
    }
    pattern.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    if (rulePort && *rulePort != port) continue;
    const QHostAddress ruleAddress(pattern);
    if (!ruleAddress.isNull()) {
      if (!address.isNull() && address.isEqual(ruleAddress)) return true;
      continue;
    }
    // Host names match by suffix: "korvel.ru" as "*korvel.ru", ".korvel.ru" as "*.korvel.ru".
    if (pattern.startsWith(QLatin1Char('*'))) pattern.remove(0, 1);
    if (!pattern.isEmpty() && host.endsWith(pattern)) return true;
  }
  return false;
}

EngineProxyRules::EngineProxyRules(const QStringList& arguments, const QProcessEnvironment& environment) {
  // The engine's switches come first.
  if (arguments.contains(QStringLiteral("--no-proxy-server"))) {
    source_ = Source::Direct;
    return;
  }
  if (const auto server = switchValue(arguments, QStringLiteral("--proxy-server"))) {
    source_ = Source::Rules;
    // "host:port" for every scheme, or "http=host:port;https=host:port".
    for (const QString& part : server->split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const int equals = part.indexOf(QLatin1Char('='));
      // A list of fallbacks ("a:1,b:2"): the first is taken.
      const QString first = part.mid(equals + 1).section(QLatin1Char(','), 0, 0);
      const auto proxy = parseProxy(first, QNetworkProxy::HttpProxy);
      if (equals < 0)
        all_ = proxy;
      else if (part.left(equals).trimmed() == QLatin1String("http"))
        http_ = proxy;
      else if (part.left(equals).trimmed() == QLatin1String("https"))
        https_ = proxy;
      else if (part.left(equals).trimmed() == QLatin1String("socks"))
        socks_ = parseProxy(first, QNetworkProxy::Socks5Proxy);
    }
    bypass_ = splitRules(switchValue(arguments, QStringLiteral("--proxy-bypass-list")).value_or(QString()));
    return;
  }
  if (const auto pac = switchValue(arguments, QStringLiteral("--proxy-pac-url"))) {
    source_ = Source::Pac;
    pacUrl_ = QUrl(*pac);
    return;
  }
  if (desktopHasItsOwnSettings(environment)) return;
  // Then the environment.
  if (const auto autoProxy = variable(environment, QStringLiteral("auto_proxy"))) {
    // Empty asks for detection on the network, which only the desktop's settings do here.
    if (!autoProxy->isEmpty()) {
      source_ = Source::Pac;
      pacUrl_ = QUrl(*autoProxy);
    }
    return;
  }
  if (const auto all = variable(environment, QStringLiteral("all_proxy"))) {
    all_ = parseProxy(*all, QNetworkProxy::HttpProxy);
  } else {
    if (const auto http = variable(environment, QStringLiteral("http_proxy"))) {
      http_ = parseProxy(*http, QNetworkProxy::HttpProxy);
    }
    if (const auto https = variable(environment, QStringLiteral("https_proxy"))) {
      https_ = parseProxy(*https, QNetworkProxy::HttpProxy);
    }
  }
  if (!all_ && !http_ && !https_)
    if (const auto socks = variable(environment, QStringLiteral("SOCKS_SERVER")))
      socks_ = parseProxy(*socks, QNetworkProxy::Socks5Proxy);
  const QString noProxy = variable(environment, QStringLiteral("no_proxy")).value_or(QString());
  if (all_ || http_ || https_ || socks_) {
    source_ = Source::Rules;
    bypass_ = splitRules(noProxy);
  } else {
    // Only no_proxy set, no proxy that can be read, or nothing at all: on a
    // desktop without settings of its own the environment is all the engine
    // reads, and it names no proxy. (Asking Qt for the system's proxy here
    // could find another, and loads a proxy library the engine does not use.)
    source_ = Source::Direct;
  }
}

EngineProxyRules EngineProxyRules::ofThisProcess() {
  return EngineProxyRules(common::engineSwitches(QCoreApplication::arguments()), QProcessEnvironment::systemEnvironment());
}

ProxyChoice EngineProxyRules::choose(const QUrl& url) const {
  ProxyChoice choice;
  switch (source_) {
    case Source::None: return choice;
    case Source::Direct: choice.kind = ProxyChoice::Kind::Direct; return choice;
    case Source::Pac:
      choice.kind = ProxyChoice::Kind::Pac;
      choice.pacUrl = pacUrl_;
      return choice;
    case Source::Rules: break;
  }
  choice.kind = ProxyChoice::Kind::Direct;
  if (bypasses(url, bypass_)) return choice;
  const bool https = url.scheme().toLower() == QLatin1String("https");
  std::optional<QNetworkProxy> proxy = all_ ? all_ : (https ? https_ : http_);
  if (!proxy) proxy = socks_;
  if (proxy && proxy->type() != QNetworkProxy::NoProxy) {
    choice.kind = ProxyChoice::Kind::Proxy;
    choice.proxy = *proxy;
  }
  return choice;
}

}  // namespace plugins
