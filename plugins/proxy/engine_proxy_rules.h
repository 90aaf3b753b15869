#pragma once
// Which proxy the web engine takes for an address, read the way the engine
// reads it, so that the program's own requests (the update check) go where
// the page goes. In the engine's order: its command-line switches
// (--no-proxy-server, --proxy-server, --proxy-pac-url, --proxy-bypass-list);
// then, on a desktop with proxy settings of its own (GNOME's family, KDE),
// those settings; elsewhere the environment alone (auto_proxy, all_proxy,
// http_proxy/https_proxy, SOCKS_SERVER, no_proxy, in either case).

#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace plugins {

struct ProxyChoice {
  enum class Kind {
    System,  // the desktop's own settings (or auto_proxy asking for detection)
    Direct,
    Proxy,
    Pac,  // ask the script at `pacUrl`
  };
  Kind kind = Kind::System;
  QNetworkProxy proxy;  // Kind::Proxy
  QUrl pacUrl;          // Kind::Pac
};

class EngineProxyRules {
 public:
  // `engineArguments`: the switches the engine reads (common/engine_switches.h).
  EngineProxyRules(const QStringList& engineArguments, const QProcessEnvironment& environment);
  // The program's own: its arguments and environment.
  static EngineProxyRules ofThisProcess();

  ProxyChoice choose(const QUrl& url) const;

  // "host:port", "http://host:port", "socks5://user:password@host:port"; none when unreadable.
  static std::optional<QNetworkProxy> parseProxy(const QString& text, QNetworkProxy::ProxyType defaultType);
  // Whether `url` skips the proxy under a bypass list ("*", host suffixes,
  // ".domain", IP addresses and ranges, each with an optional :port).
  // Loopback addresses and localhost always do, as in the engine.
  static bool bypasses(const QUrl& url, const QStringList& rules);

 private:
  enum class Source { None, Direct, Rules, Pac };
  Source source_ = Source::None;
  QUrl pacUrl_;
  std::optional<QNetworkProxy> all_;
  std::optional<QNetworkProxy> http_;
  std::optional<QNetworkProxy> https_;
  std::optional<QNetworkProxy> socks_;
  QStringList bypass_;
};

}  // namespace plugins
