#pragma once
// What the host's set-up asks of an X11 desktop, looked up on a helper thread
// from the moment the application object exists: the raw-key monitor's own
// connection and whether an XEmbed tray manager runs. Both are round trips to
// the X server that would otherwise keep the main thread, and the page's
// first load, waiting. Each answer is waited for where it is first needed.

#include <memory>
#include <thread>

namespace platform::qt {

class X11ModifierSource;

class DesktopProbe {
 public:
  // Looks nothing up unless the application draws on X11; opens the raw-key
  // monitor's connection only where `keyboardMonitor` (an X11 session).
  DesktopProbe(bool x11, bool keyboardMonitor);
  ~DesktopProbe();
  DesktopProbe(const DesktopProbe&) = delete;
  DesktopProbe& operator=(const DesktopProbe&) = delete;

  // Null without X11 or XInput 2.2, in a Wayland session, and after the first call.
  std::unique_ptr<X11ModifierSource> takeModifierSource();
  // The owner of the default screen's _NET_SYSTEM_TRAY_S<n> selection, as
  // Qt looks for it; never on Wayland.
  bool xembedTrayRuns();

 private:
  void wait();

  std::thread helper_;
  std::unique_ptr<X11ModifierSource> modifierSource_;
  bool xembedTray_ = false;
};

}  // namespace platform::qt
