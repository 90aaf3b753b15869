/*
 * Turns modifier-key changes and a desktop shortcut into two callbacks, the chord and the
 * shortcut. The object must be owned by a shared_ptr before start() runs, because the handlers
 * hold it through weak_from_this() and do nothing once it is gone. Both monitors feed
 * handleModifierFlags, which notes when the chord fired; handleShortcut reads that time to tell a
 * separate press from the tail of the same gesture.
 */
#include "host/chord_watch.h"

#include "host/texts.h"
#include "korvel/config.h"

namespace host {

ChordWatch::ChordWatch(platform::Application& application, platform::SystemLog& log,
                       std::function<void(qint64 arrived)> chord, std::function<void()> shortcut)
    : application_(application), log_(log), chord_(std::move(chord)), shortcut_(std::move(shortcut)) {}

void ChordWatch::start() {
  auto handler = [weak = weak_from_this()](const platform::FlagsChangedEvent& event) {
    if (auto self = weak.lock()) self->handleModifierFlags(event);
  };
  globalMonitor_ = application_.addGlobalMonitorForFlagsChanged(handler);
  localMonitor_ = application_.addLocalMonitorForFlagsChanged(handler);
  if (globalMonitor_ && application_.controlShiftSwitchesLayout())
    log_.write(QStringLiteral("Warning: the keyboard settings switch layouts on Control+Shift, which also toggles "
                              "the microphone; bind 'korvel-meet --toggle-mic' to another key if that is in the way"),
               common::LogLevel::Warning);
  // The local monitor stays on beside the portal, so one gesture in our window can arrive by both
  // routes.
  if (!globalMonitor_) bindPortalShortcut();
}

void ChordWatch::bindPortalShortcut() {
  // No global view of the keyboard (Wayland): the desktop's shortcut portal
  // binds a key combination instead (portals bind no modifier-only chords).
  const std::weak_ptr<ChordWatch> weak = weak_from_this();
  application_.bindGlobalShortcut(
      {QStringLiteral("toggle-microphone"), texts::kShortcutDescription, QStringLiteral("CTRL+SHIFT+M"),
       QString::fromLatin1(korvel::config::kDesktopFileName)},
      [weak] {
        if (auto self = weak.lock()) self->handleShortcut();
      },
      [weak](bool bound, const QString& triggerOrWhy) {
        auto self = weak.lock();
        if (!self) return;
        if (bound) {
          self->log_.write(texts::kShortcutBound + triggerOrWhy);
          self->log_.write(texts::kChordInOwnWindows);
          return;
        }
        self->log_.write(texts::kShortcutNotBound + triggerOrWhy, common::LogLevel::Warning);
        self->log_.write(texts::kNoGlobalToggle, common::LogLevel::Warning);
      });
}

void ChordWatch::stop() {
  // The exchange empties the token first, so a second stop() removes nothing twice.
  if (auto token = std::exchange(globalMonitor_, std::nullopt)) application_.removeMonitor(*token);
  if (auto token = std::exchange(localMonitor_, std::nullopt)) application_.removeMonitor(*token);
}

void ChordWatch::handleShortcut() {
  // Typed in our window, Control+Shift+M is the chord (already sent) and then
  // the shortcut: one gesture, one toggle. A held chord whose release our
  // window never saw (the focus moved) stops counting after a moment.
  constexpr auto kOneGesture = std::chrono::milliseconds(1500);
  // With the chord still held, M after 400 ms is dropped; after 1500 ms or more it toggles.
  if (chordHeldSince_ && std::chrono::steady_clock::now() - *chordHeldSince_ < kOneGesture) {
    log_.write(QStringLiteral("The microphone shortcut, typed in the Korvel Meet window: the Control+Shift chord "
                              "already toggled the microphone"),
               common::LogLevel::Debug);
    return;
  }
  shortcut_();
}

void ChordWatch::handleModifierFlags(const platform::FlagsChangedEvent& event) {
  using namespace platform::modifier_flags;
  // Equality, not a bit test: another modifier within the mask makes this false.
  const bool chord = (event.modifierFlags & kDeviceIndependentMask) == (kControl | kShift);
  if (!chord) {
    // Releasing either key ends the hold, so the next shortcut counts at once.
    chordHeldSince_.reset();
    return;
  }
  // Noted before queueing, so a shortcut that arrives before the queued chord runs is still
  // recognised.
  chordHeldSince_ = std::chrono::steady_clock::now();
  application_.postToMainQueue([weak = weak_from_this(), arrived = event.timestamp] {
    if (auto self = weak.lock()) self->chord_(arrived);
  });
}

}  // namespace host
