#pragma once
// Turns the meeting's microphone off when the person leaves: the screen is
// locked or the machine goes to sleep while the page's microphone is open (as
// the page last reported it). The microphone is toggled exactly as the chord
// does, one line is written, and on return a desktop notification says it was
// turned off and why. It never opens the microphone. A preference turns it
// off. Main thread only.

#include "platform/application.h"
#include "platform/system_log.h"

#include <functional>
#include <memory>
#include <optional>

namespace host {

class LockMute : public std::enable_shared_from_this<LockMute> {
 public:
  struct Hooks {
    // Whether the person wants it (read at each lock or sleep).
    std::function<bool()> enabled;
    // Toggles the page's microphone as the chord does; false when it could not be sent.
    std::function<bool()> toggle;
    // A click on the notification brings the window forward.
    std::function<void(const QString& activationToken)> showWindow;
  };

  LockMute(platform::Application& application, platform::SystemLog& log, Hooks hooks);

  // What the session tells.
  void locked();
  void unlocked();
  // The sleep waits until `ready` is called.
  void aboutToSleep(std::function<void()> ready);
  void woke();
  // The page's microphone state, as it reported it.
  void setMicOpen(bool open);

 private:
  enum class Reason { Lock, Sleep };
  void leave(Reason reason);
  void comeBackIfHere();
  void readyForSleep();

  platform::Application& application_;
  platform::SystemLog& log_;
  Hooks hooks_;
  bool micOpen_ = false;
  bool locked_ = false;
  bool asleep_ = false;
  // Why the microphone was turned off, until the person is back.
  std::optional<Reason> turnedOff_;
  // The sleep waits for this until the page reports the microphone closed.
  std::function<void()> sleepReady_;
};

}  // namespace host
