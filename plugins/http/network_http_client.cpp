#include "plugins/http/network_http_client.h"

#include "plugins/http/reply_finished.h"
#include "plugins/http/system_root_certificates.h"
#include "plugins/proxy/request_proxy.h"

#include <QNetworkReply>
#include <QTimer>

#include <malloc.h>

#include <stdexcept>

namespace plugins {
namespace {

// A request's own manager is set up for it alone: its thread, TLS (the
// library's start and the roots its server's chain needed) and buffers. Once it is
// gone, the heap pages they used are free but still the process's; they go
// back to the system, since the next request is a day away.
void giveBackWhenGone(QNetworkAccessManager* manager) {
  QObject::connect(manager, &QObject::destroyed, [] {
    // The manager's thread ends on its own after the manager: a moment later.
    QTimer::singleShot(std::chrono::seconds(1), [] { malloc_trim(0); });
  });
}

}  // namespace

NetworkHttpClient::NetworkHttpClient(std::unique_ptr<QNetworkAccessManager> manager) : manager_(std::move(manager)) {}

QCoro::Task<HttpResponse> NetworkHttpClient::get(QUrl url, std::chrono::milliseconds deadline, qint64 maxBytes) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  // Without a manager given, one for this request alone: requests are a day
  // apart, and a manager kept between them would hold its thread, its
  // connections and its TLS state all day.
  // The page's proxy: the engine's switches and variables are read alike.
  const std::optional<QNetworkProxy> proxy = co_await proxyLikeTheEngine(url, EngineProxyRules::ofThisProcess());
  lookUpSystemRootsOnDemand();
  QNetworkAccessManager* manager = manager_ ? manager_.get() : new QNetworkAccessManager;
  if (manager != manager_.get()) giveBackWhenGone(manager);
  if (proxy) manager->setProxy(*proxy);
  static int requests = 0;
  answerProxyLogins(*manager, QStringLiteral("request %1").arg(++requests));
  QNetworkReply* reply = manager->get(request);
  // One deadline for the whole response: a transfer timeout alone fires only
  // when the transfer goes idle, and a server trickling bytes never is.
  auto timedOut = std::make_shared<bool>(false);
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, reply, [timedOut, reply] {
    *timedOut = true;
    reply->abort();
  });
  timer->start(deadline);
  // A body past the limit ends the transfer: nothing more is read.
  auto tooLarge = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [tooLarge, reply, maxBytes](qint64 received, qint64 total) {
    if (*tooLarge || (received <= maxBytes && total <= maxBytes)) return;
    *tooLarge = true;
    reply->abort();
  });
  co_await replyFinished(reply);
  // Nothing is deleted here and now: the reply and its timer go on a later
  // turn, after whatever of theirs is still queued.
  timer->stop();
  reply->deleteLater();
  if (manager != manager_.get()) manager->deleteLater();
  if (*tooLarge)
    throw std::runtime_error(QStringLiteral("the response is larger than the limit of %1 bytes").arg(maxBytes).toStdString());
  if (*timedOut)
    throw std::runtime_error(QStringLiteral("no complete response within %1 seconds")
                                 .arg(deadline.count() / 1000.0)
                                 .toStdString());
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // An HTTP error status is an answer. A failure of the transfer is none,
  // with a status or without: a connection closed before the whole body came
  // leaves a status and part of a body.
  const QNetworkReply::NetworkError error = reply->error();
  const bool errorOfTheStatus =
      (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
      (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError) ||
      error == QNetworkReply::ProtocolInvalidOperationError;
  if (!status.isValid() || (error != QNetworkReply::NoError && !errorOfTheStatus))
    throw std::runtime_error(reply->errorString().toStdString());
  co_return HttpResponse{status.toInt(), reply->readAll()};
}

}  // namespace plugins
