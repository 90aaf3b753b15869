// A stand-in UI library for host tests: as soon as the engine starts it, it
// announces readiness on the host channel, as the real UI layer does.
#include "engine/method_channel.h"
#include "engine/plugin_registry.h"
#include "common/host_channel.h"

extern "C" __attribute__((visibility("default"))) bool korvel_meet_app_main(engine::Engine* engine) noexcept {
  static engine::MethodChannel channel(engine->messenger(), QString::fromLatin1(common::host_channel::kName));
  channel.invokeMethod(common::host_channel::kFlutterReady);
  return true;
}
