#pragma once
// The modifier keys held, tracked from key presses and releases alone: the
// portable half of the global key monitor. The desktop backend tells it which
// key codes are which modifier, and feeds it raw key events.

#include "platform/modifier_flags.h"

#include <map>
#include <optional>
#include <set>

namespace platform {

enum class ModifierKey { Shift, Control, Alt, Super, CapsLock };

class ModifierState {
 public:
  // Replaces the key table (after the keyboard mapping changed); keys still
  // held keep counting only if they are still modifiers.
  void setKeyTable(std::map<int, ModifierKey> table);
  void setCapsLockLocked(bool locked) { capsLocked_ = locked; }
  // Keys already held when monitoring starts.
  void setHeld(const std::set<int>& keyCodes);

  // A press or release of a key. Returns the flags after the change when it
  // is a flags-changed event (a modifier key, not a release of a key that
  // was not held), none otherwise.
  std::optional<quint64> press(int keyCode);
  std::optional<quint64> release(int keyCode);

  quint64 flags() const;
  bool holds(int keyCode) const { return held_.contains(keyCode); }

 private:
  std::map<int, ModifierKey> table_;
  std::set<int> held_;
  bool capsLocked_ = false;
};

}  // namespace platform
