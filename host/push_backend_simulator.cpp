/*
 * Supplies the simulator as push client and ties it to the application's notification centre and
 * remote registration.
 */
#include "host/push_backend.h"
#include "host/push_simulator.h"
#include "platform/qt/qt_application.h"

namespace host {

std::shared_ptr<plugins::PushMessaging> createPushMessagingBackend() { return std::make_shared<PushSimulator>(); }

void attachPushBackend(platform::qt::QtApplication& application) {
  // The cast is unchecked: it relies on the function above having made the client.
  auto simulator = std::static_pointer_cast<PushSimulator>(pushMessaging());
  simulator->attach(&application.notificationCenter());
  // A registration is answered with the simulator's fixed device token.
  application.setRemoteNotificationService([] { return std::optional<QByteArray>(PushSimulator::deviceToken()); });
}

}  // namespace host
