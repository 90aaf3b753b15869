"""A real KDE Plasma session, headless (KWin's virtual output under Wayland,
Mesa's software renderer), for end-to-end tests of what a person meets on
KDE: KWin (which also runs KDE's global shortcut service, org.kde.kglobalaccel),
kded (the tray's StatusNotifierWatcher), plasmashell (panel, tray,
notification popups) and the desktop's portals. Runs inside
in_desktop_namespace.sh. The program starts in it as a new user's would: no
platform chosen for it, the session's variables only.

Seeing: KWin's own screenshot (org.kde.KWin.ScreenShot2), where KWin has it:
its screenshot service needs OpenGL compositing, which KWin 6's virtual output
offers only with a render node (/dev/dri); without one (these machines) it
draws with QPainter, and `screenshots` is false. Typing and clicking: KWin's
fake input (tests/support/kwin_fake_input.c). Both are allowed only through the
permission checks turned off for this private KWin."""
import json
import os
import re
import subprocess
import tempfile
import time

from harness import BUILD_DIR, PROGRAM, SOURCE_DIR, Desktop, wait_until
from screen_pixels import png_rows

SCREEN_SIZE = (1440, 900)
WAYLAND_SOCKET = "wayland-kde"
FAKE_INPUT = os.path.join(BUILD_DIR, "bin", "kwin_fake_input")
# evdev key codes, as KWin's fake input takes them.
KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_M = 29, 42, 50
GLOBAL_ACCEL = ("--dest", "org.kde.kglobalaccel", "--object-path", "/kglobalaccel")


def plasma_version():
    """Plasma's version, from its package (plasmashell will not say it without a display)."""
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "plasma-workspace"], capture_output=True, text=True).stdout
    match = re.match(r"(?:\d+:)?(\d+)\.(\d+)", out)
    return (int(match.group(1)), int(match.group(2))) if match else (0, 0)


PLASMA_6 = plasma_version() >= (6, 0)


class KdeDesktop(Desktop):
    """`plasmashell`: the panel with its tray and the notification popups; `xwayland`: KWin starts
    Xwayland, for X11 clients of the Wayland session; `accessibility`: the accessibility bus with the
    screen reader on, before the desktop's programs, so that what they show can be read;
    `pipewire`: PipeWire with WirePlumber, for KWin's screen casts."""

    def __init__(self, plasmashell=True, xwayland=False, accessibility=False, pipewire=False):
        self.logs = []
        super().__init__(parts=("server", "bus"), desktop_portals=True)
        try:
            if accessibility:
                self.start_accessibility()
            if pipewire:
                self.start_pipewire()
            self._start_kwin(xwayland)
            self._start_services(plasmashell)
        except BaseException:
            self.close()
            raise

    def _session_env(self):
        for var in ("QT_QPA_PLATFORM", "DISPLAY"):
            self.env.pop(var, None)
        self.env.update({"XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true",
                         "KDE_SESSION_VERSION": "6" if PLASMA_6 else "5", "LIBGL_ALWAYS_SOFTWARE": "1"})
        # The desktop's own Qt Quick programs draw in software here; the program is left to choose.
        self.desktop_env = {"QT_QUICK_BACKEND": "software"}
        # The desktop entry, where the desktop looks for the application's name and icon.
        with open(os.path.join(SOURCE_DIR, "host/resources/ru.korvel.meet.desktop")) as f:
            entry = f.read().replace("@KORVEL_DESKTOP_EXEC@", PROGRAM)
        with open(os.path.join(self.home, "data/applications/ru.korvel.meet.desktop"), "w") as f:
            f.write(entry)
        # No lock screen, no idle dimming: a test's screen stays as it is.
        config = os.path.join(self.home, "config")
        with open(os.path.join(config, "kscreenlockerrc"), "w") as f:
            f.write("[Daemon]\nAutolock=false\nLockOnResume=false\n")
        with open(os.path.join(config, "powermanagementprofilesrc"), "w") as f:
            f.write("")

    def _start_kwin(self, xwayland):
        self._session_env()
        env = dict(self.env, **self.desktop_env)
        # For this private KWin only: the tests' screenshots and fake input need no permission.
        env.update({"KWIN_COMPOSE": "O" if PLASMA_6 else "O2", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                    "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"})
        self.kwin_log = self._log("kwin.log")
        command = ["kwin_wayland", "--virtual", "--width", str(SCREEN_SIZE[0]), "--height", str(SCREEN_SIZE[1]),
                   "--socket", WAYLAND_SOCKET, "--no-lockscreen"]
        if xwayland:
            command.append("--xwayland")
        kwin = subprocess.Popen(command, env=env, stdout=self.kwin_log, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL)
        self.procs.append(kwin)
        if not wait_until(lambda: self._owned("org.kde.kglobalaccel") and self._owned("org.kde.KWin"), 60, 0.2):
            raise AssertionError("KWin did not start:\n" + self.kwin_output()[-3000:])
        self.env["WAYLAND_DISPLAY"] = WAYLAND_SOCKET
        self.screenshots = self._object_exists("org.kde.KWin", "/org/kde/KWin/ScreenShot2")
        if xwayland:
            display = wait_until(lambda: self._xwayland_display(), 30, 0.2)
            if not display:
                raise AssertionError("KWin started no Xwayland:\n" + self.kwin_output()[-3000:])
            self.env["DISPLAY"] = display
        self.wayland = True

    def _xwayland_display(self):
        match = re.search(r"DISPLAY=(:\d+)", self.kwin_output()) or None
        if match:
            return match.group(1)
        sockets = [s for s in os.listdir("/tmp/.X11-unix") if s.startswith("X")] if os.path.isdir("/tmp/.X11-unix") else []
        return ":" + sockets[0][1:] if sockets else None

    def _start_services(self, plasmashell):
        # What D-Bus starts later (the portals, kded's modules) draws on this display too.
        subprocess.check_call(["dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                               "XDG_SESSION_TYPE", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "HOME",
                               "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "LIBGL_ALWAYS_SOFTWARE",
                               "QT_QUICK_BACKEND=software", "QT_QPA_PLATFORM=wayland"]
                              + (["DISPLAY"] if "DISPLAY" in self.env else []), env=self.env)
        env = dict(self.env, QT_QPA_PLATFORM="wayland", **self.desktop_env)
        kded = "kded6" if PLASMA_6 else "kded5"
        self.procs.append(subprocess.Popen([kded], env=env, stdout=self._log("kded.log"), stderr=subprocess.STDOUT,
                                           stdin=subprocess.DEVNULL))
        if not wait_until(lambda: self._owned("org.kde.StatusNotifierWatcher"), 30, 0.2):
            raise AssertionError("kded did not start the tray's watcher")
        if plasmashell:
            self.procs.append(subprocess.Popen(["plasmashell", "--no-respawn"], env=env, stdout=self._log("plasmashell.log"),
                                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
            if not wait_until(lambda: self._owned("org.freedesktop.Notifications") and self._tray_host(), 60, 0.3):
                raise AssertionError("plasmashell did not start its tray and notifications")
            # The panel settles (its first layout, the tray's own icons) before a test looks.
            time.sleep(2)

    def _log(self, name):
        log = open(os.path.join(self.home, name), "wb")
        self.logs.append(log)
        return log

    def _owned(self, name):
        try:
            return "true" in self.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                                        "--method", "org.freedesktop.DBus.NameHasOwner", name)
        except subprocess.SubprocessError:
            return False

    def _object_exists(self, service, path):
        try:
            self.gdbus("--dest", service, "--object-path", path, "--method", "org.freedesktop.DBus.Introspectable.Introspect")
            return True
        except subprocess.SubprocessError:
            return False

    def _tray_host(self):
        try:
            return "true" in self.gdbus("--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                                        "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                                        "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered")
        except subprocess.SubprocessError:
            return False

    def status_notifier_items(self):
        """The program's items among those registered with the desktop's own watcher (kded's), each as
        [service, path]."""
        reply = self.gdbus("--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher",
                           "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                           "RegisteredStatusNotifierItems")
        items = []
        for entry in re.findall(r"'([^']+)'", reply):
            service, _, path = entry.partition("/")
            title = self.gdbus("--dest", service, "--object-path", "/" + path, "--method",
                               "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title")
            if "Korvel Meet" in title:
                items.append([service, "/" + path])
        return items

    def kwin_output(self):
        with open(os.path.join(self.home, "kwin.log"), errors="replace") as f:
            return f.read()

    def close(self):
        super().close()
        for log in self.logs:
            log.close()

    # --- the desktop's shortcut service -------------------------------------------------
    def global_accel(self, method, *args):
        return self.gdbus(*GLOBAL_ACCEL, "--method", "org.kde.KGlobalAccel." + method, *args)

    def shortcut_components(self):
        """The unique names of the components kglobalaccel knows."""
        return re.findall(r"\['([^']*)'", self.global_accel("allMainComponents"))

    def shortcuts_of(self, component):
        """Each action of `component` as [component, action, component's name, action's name]."""
        reply = self.global_accel("allActionsForComponent", "['%s']" % component)
        return [re.findall(r"'([^']*)'", action) for action in re.findall(r"\[([^\[\]]*)\]", reply)]

    def keys_of(self, component, action):
        """The key sequences the service has for an action, each as its list of key codes."""
        reply = self.global_accel("shortcutKeys", "['%s', '%s', '', '']" % (component, action))
        return [[int(k) for k in re.findall(r"-?\d+", seq) if int(k)] for seq in re.findall(r"\(\[([^\]]*)\],\)", reply)]

    def component_active(self, component):
        """Whether any action of `component` is marked present (its program runs and holds its keys)."""
        path = re.search(r"objectpath '([^']+)'", self.global_accel("getComponent", component)).group(1)
        return "true" in self.gdbus("--dest", "org.kde.kglobalaccel", "--object-path", path, "--method",
                                    "org.kde.kglobalaccel.Component.isActive")

    # --- typing, clicking, seeing ---------------------------------------------------------
    def type_keys(self, *codes):
        """Presses the evdev key codes in order, then lets them go in reverse, as a person's chord."""
        subprocess.run([FAKE_INPUT, "keys"] + [str(c) for c in codes], env=self.env, check=True, capture_output=True,
                       timeout=20)

    def click(self, x, y):
        subprocess.run([FAKE_INPUT, "click", str(x), str(y)], env=self.env, check=True, capture_output=True, timeout=20)

    def click_in_window(self, resource_class, x, y):
        """A click at (x, y) of the window's own area (where a Wayland client places its parts)."""
        found = self._run_kwin_script(GEOMETRY_SCRIPT.replace("RESOURCE_CLASS", json.dumps(resource_class)))
        if not found:
            raise AssertionError("no window of %s: %r" % (resource_class, self.windows()))
        left, top = found[0]
        self.click(int(left + x), int(top + y))

    def windows(self):
        """Each window KWin manages, as (caption, resource class), through its scripting."""
        return [tuple(w) for w in self._run_kwin_script(WINDOWS_SCRIPT)]

    def windows_of_programs(self):
        """The windows that are not the desktop's own shell (its desktop, panel and popups)."""
        return [w for w in self.windows() if w[1] != "org.kde.plasmashell" and w[1] != "plasmashell"]

    def active_window(self):
        found = self._run_kwin_script(ACTIVE_SCRIPT)
        return tuple(found[0]) if found else None

    def _run_kwin_script(self, body):
        """Runs a KWin script whose print() lines are JSON arrays; KWin writes them to its output."""
        marker = "korvel-%d-%d" % (os.getpid(), time.monotonic_ns())
        path = os.path.join(self.home, marker + ".js")
        with open(path, "w") as f:
            f.write(body.replace("MARKER", marker))
        before = len(self.kwin_output())
        reply = self.gdbus("--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                           "org.kde.kwin.Scripting.loadScript", path, marker)
        number = re.search(r"\((-?\d+),\)", reply).group(1)
        script_path = ("/Scripting/Script" if PLASMA_6 else "/") + number
        self.gdbus("--dest", "org.kde.KWin", "--object-path", script_path, "--method", "org.kde.kwin.Script.run")
        done = wait_until(lambda: (marker + " END") in self.kwin_output()[before:], 10, 0.1)
        self.gdbus("--dest", "org.kde.KWin", "--object-path", "/Scripting", "--method",
                   "org.kde.kwin.Scripting.unloadScript", marker)
        if not done:
            raise AssertionError("KWin's script gave no answer:\n" + self.kwin_output()[before:][-2000:])
        return [json.loads(l.split(marker + " ", 1)[1]) for l in self.kwin_output()[before:].splitlines()
                if (marker + " [") in l]

    def screenshot(self, path):
        """KWin's own picture of the whole screen, as a PNG at `path`."""
        subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/support/kwin_screenshot.py"), path],
                       env=self.env, check=True, capture_output=True, timeout=30)

    def pixels(self):
        shot = os.path.join(tempfile.mkdtemp(dir=self.home), "screen.png")
        self.screenshot(shot)
        return png_rows(shot)


WINDOWS_SCRIPT = """
var list = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < list.length; ++i)
    print("MARKER " + JSON.stringify([String(list[i].caption), String(list[i].resourceClass)]));
print("MARKER END");
"""

GEOMETRY_SCRIPT = """
var list = workspace.windowList ? workspace.windowList() : workspace.clientList();
for (var i = 0; i < list.length; ++i)
    if (String(list[i].resourceClass) === RESOURCE_CLASS) {
        // Plasma 6 names the window's own area; Plasma 5 gives the frame and where the area lies in it.
        var frame = list[i].frameGeometry || list[i].geometry, inside = list[i].clientPos || {x: 0, y: 0};
        var area = list[i].clientGeometry || {x: frame.x + inside.x, y: frame.y + inside.y};
        print("MARKER " + JSON.stringify([area.x, area.y]));
    }
print("MARKER END");
"""

ACTIVE_SCRIPT = """
var w = workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient;
if (w) print("MARKER " + JSON.stringify([String(w.caption), String(w.resourceClass)]));
print("MARKER END");
"""
