#pragma once
// The push backend of this executable: `none` in korvel-meet, the simulator
// in the test program. Each executable links exactly one definition.

#include "plugins/push/push_messaging.h"

#include <memory>

namespace platform::qt {
class QtApplication;
}

namespace host {

std::shared_ptr<plugins::PushMessaging> createPushMessagingBackend();

// The one client of the process, made on first use: the UI layer reaches it
// as a plug-in, the host through its delegate.
std::shared_ptr<plugins::PushMessaging> pushMessaging();

}  // namespace host

namespace host {

// Connects this executable's backend to the desktop, once the application exists.
void attachPushBackend(platform::qt::QtApplication& application);

}  // namespace host
