#pragma once
// The HTTP client: one GET with a deadline for the whole response, body included.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QUrl>

#include <chrono>

namespace plugins {

struct HttpResponse {
  int statusCode = 0;
  QByteArray body;
};

class HttpClient {
 public:
  static constexpr char kKey[] = "http";
  static constexpr char kName[] = "HTTP client";
  virtual ~HttpClient() = default;
  // Fails (std::runtime_error) on no connection, TLS failure, the deadline
  // passing, or a body larger than `maxBytes` (nothing more is read then).
  virtual QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds deadline, qint64 maxBytes) = 0;
};

}  // namespace plugins
