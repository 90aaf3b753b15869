#include "plugins/proxy/request_proxy.h"

#include "plugins/http/reply_finished.h"
#include "plugins/proxy/pac_script.h"
#include "plugins/proxy/proxy_login.h"

#include <QAuthenticator>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent>
#include <QtDebug>

namespace plugins {
namespace {

// A longer script is cut at 1 MiB, not refused.
constexpr qint64 kMaxPacBytes = 1024 * 1024;

QCoro::Task<std::optional<QString>> fetchPacScript(QUrl url) {
  if (url.isLocalFile()) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
    co_return QString::fromUtf8(file.read(kMaxPacBytes));
  }
  if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) co_return std::nullopt;
  QNetworkAccessManager manager;
  // The script itself is fetched without a proxy, as the engine fetches it.
  manager.setProxy(QNetworkProxy::NoProxy);
  QNetworkReply* reply = manager.get(QNetworkRequest(url));
  QTimer::singleShot(10'000, reply, &QNetworkReply::abort);
  co_await replyFinished(reply);
  reply->deleteLater();
  if (reply->error() != QNetworkReply::NoError) co_return std::nullopt;
  co_return QString::fromUtf8(reply->read(kMaxPacBytes));
}

}  // namespace

// Both arguments are copies: `url` is used again after the awaits, when the caller's own object
// may be gone.
QCoro::Task<std::optional<QNetworkProxy>> proxyLikeTheEngine(QUrl url, EngineProxyRules rules) {
  const ProxyChoice choice = rules.choose(url);
  switch (choice.kind) {
    case ProxyChoice::Kind::System: co_return std::nullopt;
    case ProxyChoice::Kind::Direct: co_return QNetworkProxy(QNetworkProxy::NoProxy);
    case ProxyChoice::Kind::Proxy: co_return choice.proxy;
    case ProxyChoice::Kind::Pac: break;
  }
  const std::optional<QString> script = co_await fetchPacScript(choice.pacUrl);
  if (!script) {
    qWarning().noquote() << "The proxy script could not be fetched:" << choice.pacUrl.toString();
    co_return QNetworkProxy(QNetworkProxy::NoProxy);
  }
  // Off the main thread: the script may look names up.
  const std::optional<QString> answer = co_await QtConcurrent::run(runPacScript, *script, url);
  const QList<QNetworkProxy> proxies = answer ? proxiesOfPacAnswer(*answer) : QList<QNetworkProxy>();
  if (proxies.isEmpty()) {
    qWarning().noquote() << "The proxy script gave no usable answer for" << url.host();
    co_return QNetworkProxy(QNetworkProxy::NoProxy);
  }
  // An answer may list several proxies; the first is taken and the rest are not tried here.
  co_return proxies.first();
}

void answerProxyLogins(QNetworkAccessManager& manager, const QString& request) {
  // The manager is also the context, so the connection ends with it; `request` is copied because
  // the slot outlives this call.
  QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &manager,
                   [request](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
                     ProxyLogin::instance().answer(proxy.hostName(), authenticator->realm(), authenticator, request);
                   });
}

}  // namespace plugins
