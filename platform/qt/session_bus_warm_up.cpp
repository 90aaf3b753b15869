/*
 * Opens the process's shared session bus connection on a helper thread, which the destructor
 * joins.
 */
#include "platform/qt/session_bus_warm_up.h"

#include <QDBusConnection>

namespace platform::qt {

SessionBusWarmUp::SessionBusWarmUp() : thread_([] { QDBusConnection::sessionBus(); }) {}

SessionBusWarmUp::~SessionBusWarmUp() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace platform::qt
