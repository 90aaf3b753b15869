#pragma once
// Modifier flags as the key sources report them with every change of the
// held modifier keys.

#include <QtGlobal>

#include <ctime>
#include <functional>

namespace platform {

namespace modifier_flags {
// Every modifier's bit: the chord is exactly Control and Shift, so any other
// modifier held (Caps Lock on included) spoils it.
inline constexpr quint64 kDeviceIndependentMask = 0xFFFF0000;
inline constexpr quint64 kCapsLock = 0x10000;
inline constexpr quint64 kShift = 0x20000;
inline constexpr quint64 kControl = 0x40000;
inline constexpr quint64 kAlt = 0x80000;    // Alt, AltGr, Meta
inline constexpr quint64 kSuper = 0x100000;  // Super (the Windows key), Hyper
}  // namespace modifier_flags

// One press or release of a modifier key; the flags are those after the change.
struct FlagsChangedEvent {
  quint64 modifierFlags = 0;
  // When the key event reached the program: wall-clock microseconds (0: not known).
  qint64 timestamp = 0;
};

// The wall clock in microseconds, the time base of FlagsChangedEvent::timestamp
// (comparable with other processes' clocks, a page's performance.timeOrigin among them).
inline qint64 wallClockMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

using FlagsChangedHandler = std::function<void(const FlagsChangedEvent&)>;

}  // namespace platform
