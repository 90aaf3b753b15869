#pragma once
// The HTTP client over QNetworkAccessManager.

#include "plugins/http/http_client.h"

#include <QNetworkAccessManager>

#include <memory>

namespace plugins {

class NetworkHttpClient : public HttpClient {
 public:
  // Without a manager, each request gets one of its own.
  explicit NetworkHttpClient(std::unique_ptr<QNetworkAccessManager> manager = {});
  QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds deadline, qint64 maxBytes) override;

 private:
  std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace plugins
