/*
 * Supplies a push backend that needs no desktop connection: the client is a PushMessagingNone, and
 * attaching does nothing.
 */
#include "host/push_backend.h"

#include "plugins/push/push_messaging_none.h"

namespace host {

std::shared_ptr<plugins::PushMessaging> createPushMessagingBackend() {
  return std::make_shared<plugins::PushMessagingNone>();
}

void attachPushBackend(platform::qt::QtApplication&) {}

}  // namespace host
