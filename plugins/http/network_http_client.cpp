#include "plugins/http/network_http_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QTimer>

#include <stdexcept>

namespace plugins {

NetworkHttpClient::NetworkHttpClient(std::unique_ptr<QNetworkAccessManager> manager)
    : manager_(manager ? std::move(manager) : std::make_unique<QNetworkAccessManager>()) {}

QCoro::Task<HttpResponse> NetworkHttpClient::get(QUrl url, std::chrono::milliseconds deadline) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  std::unique_ptr<QNetworkReply> reply(manager_->get(request));
  // One deadline for the whole response: a transfer timeout alone fires only
  // when the transfer goes idle, and a server trickling bytes never is.
  bool timedOut = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
    timedOut = true;
    r->abort();
  });
  timer.start(deadline);
  co_await reply.get();
  timer.stop();
  if (timedOut)
    throw std::runtime_error(QStringLiteral("no complete response within %1 seconds")
                                 .arg(deadline.count() / 1000.0)
                                 .toStdString());
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // An HTTP error status is an answer; anything else without a status is a failure.
  if (!status.isValid()) throw std::runtime_error(reply->errorString().toStdString());
  co_return HttpResponse{status.toInt(), reply->readAll()};
}

}  // namespace plugins
