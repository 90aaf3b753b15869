"""A real GNOME Shell, headless (mutter's virtual monitor, Mesa's software
renderer), for end-to-end tests of what a person meets on Debian's default
desktop. Runs inside in_desktop_namespace.sh. The program starts in it as a
new user's would: no platform chosen for it, the session's variables only.

Seeing: the Shell's own screenshot (org.gnome.Shell.Screenshot, which answers
callers that own org.gnome.Screenshot). Clicking: mutter's remote-desktop
pointer (tests/support/pointer_click.py). Extensions: org.gnome.Shell.Extensions,
as `gnome-extensions` uses it."""
import json
import os
import subprocess
import tempfile
import threading
import time

from harness import PROGRAM, SOURCE_DIR, Desktop, wait_until
from screen_pixels import png_rows

# The desktop's background, a colour nothing else on the screen has.
BACKGROUND = (0xFF, 0x00, 0xFF)
TOP_BAR_HEIGHT = 30
SCREEN_SIZE = (1440, 900)
SCREENSHOT_NAME = "org.gnome.Screenshot"


def gnome_shell_version():
    out = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True).stdout.split()
    return tuple(int(n) for n in out[-1].split(".")[:2]) if out else (0, 0)


# The stand-in back end's bus name, for the portal front-end.
STAND_IN_BACKEND = "org.korvel.test.impl.portal.shortcuts"


class GnomeDesktop(Desktop):
    """`shortcuts_backend`: "add" or "cancel" puts tests/support/shortcuts_portal_backend.py in place of
    GNOME's back end of the GlobalShortcuts portal (the real front-end stays), answering as the person
    who adds the shortcut, or cancels, in GNOME's dialog would. `session_manager`: a stand-in
    org.gnome.SessionManager (tests/support/gnome_session_manager.py), which the Inhibit portal's back
    end asks; its lines are in session_manager_lines. `pipewire`: PipeWire with WirePlumber, which
    mutter's screen casts need."""

    def __init__(self, shortcuts_backend=None, session_manager=False, pipewire=False):
        super().__init__(parts=("server", "bus"), desktop_portals=True)
        try:
            if pipewire:
                # Before the shell: mutter's screen casts go through it.
                self.start_pipewire()
            if shortcuts_backend:
                self._use_shortcuts_backend(shortcuts_backend)
            # Before the shell: the portal back ends look for it when they start.
            self.session_manager_lines = self._start_stand_in("gnome_session_manager.py") if session_manager else None
            self._start_shell()
        except BaseException:
            self.close()
            raise

    def _start_shell(self):
        for var in ("QT_QPA_PLATFORM", "DISPLAY"):
            self.env.pop(var, None)
        self.env.update({"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "GNOME",
                         "LIBGL_ALWAYS_SOFTWARE": "1", "WAYLAND_DISPLAY": "wayland-gnome"})
        # The desktop entry, where the portal looks for the application it names.
        with open(os.path.join(SOURCE_DIR, "host/resources/ru.korvel.meet.desktop")) as f:
            entry = f.read().replace("@KORVEL_DESKTOP_EXEC@", PROGRAM)
        with open(os.path.join(self.home, "data/applications/ru.korvel.meet.desktop"), "w") as f:
            f.write(entry)
        for schema, key, value in (("org.gnome.desktop.screensaver", "lock-enabled", "false"),
                                   ("org.gnome.desktop.session", "idle-delay", "uint32 0"),
                                   ("org.gnome.desktop.background", "picture-options", "'none'"),
                                   ("org.gnome.desktop.background", "color-shading-type", "'solid'"),
                                   ("org.gnome.desktop.background", "primary-color", "'#ff00ff'"),
                                   ("org.gnome.shell", "welcome-dialog-last-shown-version", "'999'")):
            subprocess.run(["gsettings", "set", schema, key, value], env=self.env, check=True, capture_output=True)
        self.shell_log = open(os.path.join(self.home, "gnome-shell.log"), "wb")
        shell = subprocess.Popen(["gnome-shell", "--headless", "--virtual-monitor", "%dx%d" % SCREEN_SIZE, "--wayland",
                                  "--wayland-display=wayland-gnome"], env=self.env, stdout=self.shell_log,
                                 stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.procs.append(shell)
        if not wait_until(lambda: self._shell_answers(), 60, 0.2):
            raise AssertionError("GNOME Shell did not start:\n" + self.shell_output()[-3000:])
        # What D-Bus starts later (the portals) draws on this display too.
        subprocess.check_call(["dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                               "XDG_SESSION_TYPE", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                               "LIBGL_ALWAYS_SOFTWARE"], env=self.env)
        self._close_overview()
        self.wayland = True

    def _close_overview(self):
        """The session opens in the overview, and GNOME 48 opens it again at the end of its start-up
        animation: closed until it stays closed."""
        shell = ("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell")
        closed_since = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            active = "true" in self.gdbus(*shell, "--method", "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell",
                                          "OverviewActive")
            if active:
                self.gdbus(*shell, "--method", "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell",
                           "OverviewActive", "<false>")
                closed_since = None
            elif closed_since is None:
                closed_since = time.monotonic()
            elif time.monotonic() - closed_since > 1.5:
                return
            time.sleep(0.2)

    def _use_shortcuts_backend(self, mode):
        """Before the shell starts, so the front-end, started by D-Bus during the shell's start, reads
        it: the installed portals beside the stand-in's, and a gnome-portals.conf preferring it for
        GlobalShortcuts alone, all in XDG_DESKTOP_PORTAL_DIR, where the front-end then looks for both."""
        portals = os.path.join(self.home, "portals")
        os.makedirs(portals)
        for installed in os.listdir("/usr/share/xdg-desktop-portal/portals"):
            subprocess.check_call(["cp", os.path.join("/usr/share/xdg-desktop-portal/portals", installed), portals])
        with open(os.path.join(portals, "korvel-test.portal"), "w") as f:
            f.write("[portal]\nDBusName=%s\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts;\nUseIn=gnome\n"
                    % STAND_IN_BACKEND)
        with open(os.path.join(portals, "gnome-portals.conf"), "w") as f:
            f.write("[preferred]\ndefault=gnome;gtk;\norg.freedesktop.impl.portal.GlobalShortcuts=korvel-test\n")
        self.env["XDG_DESKTOP_PORTAL_DIR"] = portals
        subprocess.check_call(["dbus-update-activation-environment", "XDG_DESKTOP_PORTAL_DIR"], env=self.env)
        process = subprocess.Popen(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/support/shortcuts_portal_backend.py"),
                                    STAND_IN_BACKEND, mode], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        self.procs.append(process)
        if process.stdout.readline().strip() != "READY":
            raise AssertionError("the stand-in shortcuts back end did not start")
        self.backend_lines = []

        def read():
            for line in process.stdout:
                self.backend_lines.append(line.rstrip("\n"))
        threading.Thread(target=read, daemon=True).start()

    def press_shortcut(self, shortcut_id):
        """The person presses a shortcut the stand-in back end bound."""
        self.gdbus("--dest", STAND_IN_BACKEND, "--object-path", "/org/korvel/test", "--method",
                   "org.korvel.test.Portal.Activate", shortcut_id)

    def _shell_answers(self):
        try:
            self.gdbus("--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell", "--method",
                       "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "ShellVersion")
            return True
        except subprocess.SubprocessError:
            return False

    def close(self):
        super().close()
        if getattr(self, "shell_log", None):
            self.shell_log.close()

    def shell_output(self):
        with open(os.path.join(self.home, "gnome-shell.log"), errors="replace") as f:
            return f.read()

    # --- the screen -------------------------------------------------------------------
    def screenshot(self, path):
        """The Shell's own picture of the screen, as a PNG at `path`."""
        subprocess.run(["/usr/bin/python3", "-c", SCREENSHOT_SCRIPT, path], env=self.env, check=True,
                       capture_output=True, timeout=30)

    def pixels(self):
        """The screen as rows of (r, g, b)."""
        shot = os.path.join(tempfile.mkdtemp(dir=self.home), "screen.png")
        self.screenshot(shot)
        return png_rows(shot)

    def red_pixels_in_top_bar(self, rows=None):
        """Pixels of the muted microphone's red in the Shell's top bar, where the tray's icons sit."""
        rows = rows or self.pixels()
        return sum(1 for row in rows[:TOP_BAR_HEIGHT] for p in row
                   if p[0] > 200 and 30 < p[1] < 90 and 20 < p[2] < 90)

    def click_shell_button(self, name):
        """Clicks a button of the Shell's own (its top bar's indicators offer no action to screen
        readers) with the pointer, where AT-SPI says it is; whether there was one."""
        out = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/support/accessibility_reader.py"),
                              "where", "gnome-shell", name], env=self.env, capture_output=True, text=True, timeout=60)
        box = json.loads(out.stdout.strip() or "null")
        if not box:
            return False
        subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/support/pointer_click.py"),
                        str(box[0] + box[2] // 2), str(box[1] + box[3] // 2)], env=self.env, check=True,
                       capture_output=True, timeout=30)
        return True

    # --- extensions -------------------------------------------------------------------
    def appindicator_extension(self):
        listed = subprocess.run(["gnome-extensions", "list"], env=self.env, capture_output=True, text=True).stdout.split()
        return next(uuid for uuid in listed if "appindicator" in uuid)

    def set_extension(self, uuid, enabled):
        subprocess.run(["gnome-extensions", "enable" if enabled else "disable", uuid], env=self.env, check=True,
                       capture_output=True, timeout=20)


SCREENSHOT_SCRIPT = """
import sys
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
              GLib.Variant("(su)", ("%s", 4)), None, 0, -1)
ok, name = bus.call_sync("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                         "Screenshot", GLib.Variant("(bbs)", (False, False, sys.argv[1])), None, 0, 20000).unpack()
sys.exit(0 if ok else 1)
""" % SCREENSHOT_NAME
