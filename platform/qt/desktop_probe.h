#pragma once
// What the host's set-up asks of the desktop, looked up on helper threads
// from the moment the application object exists: the session bus's first
// connection and whether a StatusNotifierItem host runs; on X11, the raw-key
// monitor's own connection and whether an XEmbed tray manager runs. Each is
// a round trip or more to the bus or the X server that would otherwise keep
// the main thread, and the page's first load, waiting. Each answer is waited
// for where it is first needed.

#include <memory>
#include <thread>

namespace platform::qt {

class X11ModifierSource;

class DesktopProbe {
 public:
  // Looks nothing up on X11 unless the application draws there.
  explicit DesktopProbe(bool x11);
  ~DesktopProbe();
  DesktopProbe(const DesktopProbe&) = delete;
  DesktopProbe& operator=(const DesktopProbe&) = delete;

  // A StatusNotifierWatcher on the session bus that says a host registered.
  bool statusNotifierHostRuns();
  // The owner of the default screen's _NET_SYSTEM_TRAY_S<n> selection, as
  // Qt looks for it; never off X11.
  bool xembedTrayRuns();
  // Null without X11 or XInput 2.2, and after the first call.
  std::unique_ptr<X11ModifierSource> takeModifierSource();

 private:
  static void wait(std::thread& helper);

  // The session bus made first on a thread that is not the main one is
  // Qt's shared connection all the same; the main thread's later uses find
  // it made, or wait for it.
  std::thread busHelper_;
  bool statusNotifierHost_ = false;
  std::thread x11Helper_;
  std::unique_ptr<X11ModifierSource> modifierSource_;
  bool xembedTray_ = false;
};

}  // namespace platform::qt
