#pragma once
// A proxy auto-configuration script (PAC), run the way browsers run one: its
// FindProxyForURL(url, host) with the standard helper functions, and its
// answer ("PROXY host:port; SOCKS5 host:port; DIRECT") read into proxies.

#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <optional>

namespace plugins {

// The script's answer for `url`; none when the script fails or answers no string.
// Name lookups in the script (dnsResolve, isInNet, isResolvable) block: run it off the main thread.
std::optional<QString> runPacScript(const QString& script, const QUrl& url);

// The proxies of an answer, in order; DIRECT is a NoProxy entry. Unreadable entries are skipped.
QList<QNetworkProxy> proxiesOfPacAnswer(const QString& answer);

}  // namespace plugins
