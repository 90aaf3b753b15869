#include "plugins/push/push_messaging_none.h"

#include <stdexcept>

namespace plugins {

QCoro::Task<void> PushMessagingNone::initializeApp() {
  throw std::runtime_error("push messaging is not available: this program was built without a push service");
  co_return;
}

}  // namespace plugins
