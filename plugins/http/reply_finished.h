#pragma once
// Waits for a network reply to finish, on QCoro's signal waiting alone. QCoro's
// network library, which could wait on the reply itself, would be loaded at
// every start for the two requests that wait so, the first of them seconds
// after the start.

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QNetworkReply>

namespace plugins {

// Done at once for a reply that has finished already. The wait ends on the
// turn after the reply's finished signal, never inside it. The reply must
// outlive the wait (its manager does, in both callers): a reply destroyed
// unfinished would leave the waiting coroutine suspended.
inline QCoro::Task<void> replyFinished(QNetworkReply* reply) {
  if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
}

}  // namespace plugins
