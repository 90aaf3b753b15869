/*
 * Turns raw key presses and releases into flag words: press and release edit held_, and flags()
 * rebuilds the word from that set and the separate Caps Lock state.
 */
#include "platform/modifier_state.h"

namespace platform {

void ModifierState::setKeyTable(std::map<int, ModifierKey> table) {
  table_ = std::move(table);
  // A held key missing from the table would make at() in flags() throw, and release would ignore
  // it.
  std::erase_if(held_, [this](int key) { return !table_.contains(key); });
}

void ModifierState::setHeld(const std::set<int>& keyCodes) {
  held_.clear();
  for (int key : keyCodes)
    if (table_.contains(key)) held_.insert(key);
}

std::optional<quint64> ModifierState::press(int keyCode) {
  const auto it = table_.find(keyCode);
  if (it == table_.end()) return std::nullopt;
  // The lock follows the key at once; the desktop's lock state confirms it later.
  if (it->second == ModifierKey::CapsLock && !held_.contains(keyCode)) capsLocked_ = !capsLocked_;
  held_.insert(keyCode);
  return flags();
}

std::optional<quint64> ModifierState::release(int keyCode) {
  if (!table_.contains(keyCode) || !held_.erase(keyCode)) return std::nullopt;
  return flags();
}

quint64 ModifierState::flags() const {
  using namespace modifier_flags;
  quint64 f = capsLocked_ ? kCapsLock : 0;
  // Left and right Shift are two entries, so releasing one keeps kShift set. Control with Shift
  // gives 0x40000 | 0x20000 = 0x60000.
  for (int key : held_) {
    switch (table_.at(key)) {
      case ModifierKey::Shift: f |= kShift; break;
      case ModifierKey::Control: f |= kControl; break;
      case ModifierKey::Alt: f |= kAlt; break;
      case ModifierKey::Super: f |= kSuper; break;
      case ModifierKey::CapsLock: break;
    }
  }
  return f;
}

}  // namespace platform
