#pragma once
// Watches for the Control+Shift chord: the desktop's modifier-key monitors
// where it has them (X11: anywhere; elsewhere: while our window has the
// keyboard), and on desktops without a global view of the keyboard a key
// combination bound through the desktop's shortcut portal. Main thread only.

#include "platform/application.h"
#include "platform/system_log.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace host {

class ChordWatch : public std::enable_shared_from_this<ChordWatch> {
 public:
  // `chord` runs on a later turn for each chord, with the wall-clock
  // microsecond its key event arrived; `shortcut` at each press of the
  // portal's key combination.
  ChordWatch(platform::Application& application, platform::SystemLog& log, std::function<void(qint64 arrived)> chord,
             std::function<void()> shortcut);

  void start();
  // Removes the monitors (the program ends).
  void stop();

  // Tests the flags of one modifier change; on exactly Control+Shift queues the chord.
  void handleModifierFlags(const platform::FlagsChangedEvent& event);
  // A press of the desktop's shortcut; dropped when it ends the chord that
  // just fired in our own window (Control+Shift held, then M).
  void handleShortcut();

 private:
  void bindPortalShortcut();

  platform::Application& application_;
  platform::SystemLog& log_;
  std::function<void(qint64)> chord_;
  std::function<void()> shortcut_;
  std::optional<int> globalMonitor_;
  std::optional<int> localMonitor_;
  // While the chord's keys are still held after it fired: since when.
  std::optional<std::chrono::steady_clock::time_point> chordHeldSince_;
};

}  // namespace host
