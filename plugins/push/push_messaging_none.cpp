/*
 * Fails every operation that returns a task with one and the same std::runtime_error.
 */
#include "plugins/push/push_messaging_none.h"

#include <stdexcept>

namespace plugins {
namespace {

[[noreturn]] void unavailable() {
  throw std::runtime_error("push messaging is not available: this program was built without a push service");
}

}  // namespace

// The co_return is never reached, but it makes this a coroutine: the exception is kept in the task
// and comes out at co_await, not at the call. The methods below do the same.
QCoro::Task<void> PushMessagingNone::initializeApp() {
  unavailable();
  co_return;
}
QCoro::Task<AuthorizationStatus> PushMessagingNone::requestPermission() {
  unavailable();
  co_return AuthorizationStatus::Denied;
}
QCoro::Task<void> PushMessagingNone::setForegroundNotificationPresentationOptions(bool, bool, bool) {
  unavailable();
  co_return;
}
QCoro::Task<std::optional<QByteArray>> PushMessagingNone::getAPNSToken() {
  unavailable();
  co_return std::nullopt;
}
QCoro::Task<std::optional<QString>> PushMessagingNone::getToken() {
  unavailable();
  co_return std::nullopt;
}
QCoro::Task<std::optional<RemoteMessage>> PushMessagingNone::getInitialMessage() {
  unavailable();
  co_return std::nullopt;
}

}  // namespace plugins
