#pragma once
// The `none` backend: there is no push service, and initialisation says so.

#include "plugins/push/push_messaging.h"

namespace plugins {

class PushMessagingNone : public PushMessaging {
 public:
  QCoro::Task<void> initializeApp() override;
  bool isConfigured() const override { return false; }
};

}  // namespace plugins
