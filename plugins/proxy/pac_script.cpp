#include "plugins/proxy/pac_script.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QJSEngine>
#include <QNetworkInterface>

namespace plugins {
namespace {

// The helpers every PAC script may call (the functions browsers define).
// Name lookups go to the program's own functions.
const char kHelpers[] = R"JS(
function isPlainHostName(host) { return host.indexOf('.') < 0; }
function dnsDomainIs(host, domain) {
  return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
}
function localHostOrDomainIs(host, hostdom) { return host === hostdom || hostdom.lastIndexOf(host + '.', 0) === 0; }
function dnsResolve(host) { return __native.dnsResolve(String(host)); }
function isResolvable(host) { return !!dnsResolve(host); }
function myIpAddress() { return __native.myIpAddress(); }
function dnsDomainLevels(host) { return host.split('.').length - 1; }
function isInNet(host, pattern, mask) {
  var ip = /^\d+\.\d+\.\d+\.\d+$/.test(host) ? host : dnsResolve(host);
  if (!ip) return false;
  var a = ip.split('.'), p = pattern.split('.'), m = mask.split('.');
  for (var i = 0; i < 4; i++) if ((a[i] & m[i]) !== (p[i] & m[i])) return false;
  return true;
}
function shExpMatch(str, shexp) {
  var re = shexp.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
  return new RegExp('^' + re + '$').test(str);
}
function weekdayRange() { return true; }
function dateRange() { return true; }
function timeRange() { return true; }
)JS";

class PacNative : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE QString dnsResolve(const QString& host) const {
    if (!QHostAddress(host).isNull()) return host;
    for (const QHostAddress& address : QHostInfo::fromName(host).addresses())
      if (address.protocol() == QAbstractSocket::IPv4Protocol) return address.toString();
    return {};
  }
  Q_INVOKABLE QString myIpAddress() const {
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
      if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) return address.toString();
    return QStringLiteral("127.0.0.1");
  }
};

}  // namespace

std::optional<QString> runPacScript(const QString& script, const QUrl& url) {
  QJSEngine engine;
  auto* native = new PacNative;
  engine.globalObject().setProperty(QStringLiteral("__native"), engine.newQObject(native));
  if (engine.evaluate(QString::fromLatin1(kHelpers)).isError()) return std::nullopt;
  if (engine.evaluate(script).isError()) return std::nullopt;
  QJSValue find = engine.globalObject().property(QStringLiteral("FindProxyForURL"));
  if (!find.isCallable()) return std::nullopt;
  // As browsers do for https: the path and query are not the script's business.
  QUrl given = url;
  if (url.scheme() == QLatin1String("https")) given = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
  const QJSValue answer = find.call({QJSValue(given.toString(QUrl::FullyEncoded)), QJSValue(url.host())});
  if (answer.isError() || !answer.isString()) return std::nullopt;
  return answer.toString();
}

QList<QNetworkProxy> proxiesOfPacAnswer(const QString& answer) {
  QList<QNetworkProxy> proxies;
  for (const QString& entry : answer.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QStringList words = entry.simplified().split(QLatin1Char(' '));
    const QString kind = words.value(0).toUpper();
    if (kind == QLatin1String("DIRECT")) {
      proxies.append(QNetworkProxy(QNetworkProxy::NoProxy));
      continue;
    }
    const QString address = words.value(1);
    const int colon = address.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon > 0 ? address.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port <= 0 || port > 65535) continue;
    QNetworkProxy::ProxyType type;
    if (kind == QLatin1String("PROXY") || kind == QLatin1String("HTTP") || kind == QLatin1String("HTTPS"))
      type = QNetworkProxy::HttpProxy;
    else if (kind == QLatin1String("SOCKS") || kind == QLatin1String("SOCKS5"))
      type = QNetworkProxy::Socks5Proxy;
    else
      continue;
    proxies.append(QNetworkProxy(type, address.left(colon), quint16(port)));
  }
  return proxies;
}

}  // namespace plugins

#include "pac_script.moc"
