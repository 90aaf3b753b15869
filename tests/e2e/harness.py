"""A private desktop for end-to-end tests of the real korvel-meet program.

It makes a temporary HOME with its own XDG folders, a throw-away CA trusted
only there (NSS database of that HOME, for the web engine), the tests' HTTPS
server, an Xvfb display and a session bus. The program's web engine is told,
after --webEngineArgs, to resolve every host name to the test server; nothing
in the program itself is switched for testing.
"""
import json
import os
import re
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from private_desktop import PrivateDesktop, SOURCE_DIR  # noqa: E402
from screen_pixels import Screen, close_to, png_rows  # noqa: E402

BUILD_DIR = os.environ.get("KORVEL_BUILD_DIR", os.path.join(SOURCE_DIR, "build", "default"))
PROGRAM = os.path.join(BUILD_DIR, "bin", "korvel-meet")
SIMULATOR_PROGRAM = os.path.join(BUILD_DIR, "bin", "korvel-meet-push-simulator")


# The test page's own background (webapp/index.html) and the screen's, which the loading overlay shows.
PAGE_COLOUR = (0x2E, 0x7D, 0x32)
# sway's background (start_sway), which nothing else on its screen shows.
SWAY_BACKGROUND = (0xC0, 0xFF, 0xEE)
SCREEN_BACKGROUND = (0x1C, 0x1C, 0x1E)

SYSLOG_TAG = re.compile(r"^korvel-meet\[\d+\]: ")


# What Qt and the engine say of the OpenGL (and Vulkan) the program left out when it draws in
# software; none of it may reach the log.
OPENGL_NOTICES = ("OpenGL context", "offscreen surface", "QRhiGles2", "Vulkan", "GPU vendor", "graphics backend",
                  "buffer integration")


def gl_drivers_of(pid):
    """The OpenGL drivers (Mesa's DRI, GLX and EGL libraries) mapped into process `pid`."""
    with open("/proc/%d/maps" % pid) as maps:
        return sorted({l.split()[-1] for l in maps if "_dri.so" in l or "libGLX_mesa" in l or "libEGL_mesa" in l})


def opengl_notices(lines):
    return [l for l in lines if any(notice in l for notice in OPENGL_NOTICES)]


def wait_until(condition, timeout=20.0, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return condition()


class Program:
    """One started korvel-meet process and its output."""

    def __init__(self, desktop, args, program=PROGRAM, env=None):
        self.log_path = os.path.join(desktop.home, "program-%d.log" % len(desktop.programs))
        self.log_file = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [program] + list(args) + ["--webEngineArgs"] + desktop.engine_args(),
            stdout=self.log_file, stderr=subprocess.STDOUT, env=env or desktop.env, stdin=subprocess.DEVNULL)
        desktop.programs.append(self)

    def lines(self):
        """The program's output lines, without the "korvel-meet[pid]: " of the system log's copy."""
        with open(self.log_path, "rb") as f:
            return [SYSLOG_TAG.sub("", l.decode("utf-8", "replace").rstrip("\n"), count=1) for l in f]

    def has_line(self, text):
        """A log line that ends with `text` (syslog's copy puts the identifier before it)."""
        return any(l == text or l.endswith(": " + text) for l in self.lines())

    def wait_for_line(self, text, timeout=30.0):
        if not wait_until(lambda: self.has_line(text), timeout):
            raise AssertionError("no line %r in:\n%s" % (text, "\n".join(self.lines()[-60:])))

    def index_of(self, text):
        for i, l in enumerate(self.lines()):
            if l == text or l.endswith(": " + text):
                return i
        return -1

    def stop(self, sig=signal.SIGTERM, timeout=15):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log_file.close()
        return self.process.returncode


class Desktop(PrivateDesktop):
    """The private desktop of tests/support/private_desktop.py, with the
    program's runs, an https handler that records what the program opens,
    and the desktop parts the end-to-end tests add (tray, notification server)."""

    def __init__(self, port=0, parts=None, desktop_portals=False):
        self.programs = []
        super().__init__(port=port, desktop_portals=desktop_portals, **({"parts": parts} if parts else {}))
        try:
            self._register_url_recorder()
        except BaseException:
            self.close()
            raise

    def _register_url_recorder(self):
        """The desktop's https handler in this HOME: a script that writes the URL to a file."""
        self.opened_file = os.path.join(self.home, "opened-urls.txt")
        recorder = os.path.join(self.home, "record-url")
        with open(recorder, "w") as f:
            f.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % self.opened_file)
        os.chmod(recorder, 0o755)
        with open(os.path.join(self.home, "data/applications/url-recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=URL recorder\nExec=%s %%u\n"
                    "MimeType=x-scheme-handler/https;x-scheme-handler/http;\nNoDisplay=true\n" % recorder)
        for scheme in ("https", "http"):
            subprocess.check_call(["xdg-mime", "default", "url-recorder.desktop", "x-scheme-handler/" + scheme],
                                  env=self.env)

    # --- use ---------------------------------------------------------------------------
    def start_tray(self):
        """An XEmbed tray host on the display, started before the program (Qt looks once)."""
        tray = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                 "--width", "64", "--height", "32", "--SetDockType", "true", "--transparent", "false",
                                 "--tint", "0xffffff"], env=self.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.procs.append(tray)
        time.sleep(1)

    def start_wayland(self):
        """weston's headless compositor; the program then runs as a native Wayland client. DISPLAY
        stays set, to an Xvfb that writes down every client that connects (-audit)."""
        self.x_audit = os.path.join(self.home, "x-audit.log")
        with open(self.x_audit, "w") as audit:
            xvfb = subprocess.Popen(["Xvfb", ":%d" % (200 + os.getpid() % 500), "-audit", "4", "-nolisten", "tcp"],
                                    stdout=audit, stderr=audit)
        self.procs.append(xvfb)
        self.env["DISPLAY"] = ":%d" % (200 + os.getpid() % 500)
        # pixman draws into memory that the screenshooter (allowed by --debug) can read back.
        weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=wayland-korvel", "--idle-time=0",
                                   "--use-pixman", "--debug"],
                                  env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(weston)
        socket_path = os.path.join(self.env["XDG_RUNTIME_DIR"], "wayland-korvel")
        if not wait_until(lambda: os.path.exists(socket_path), 10):
            raise AssertionError("weston did not start")
        self.env.update({"WAYLAND_DISPLAY": "wayland-korvel", "QT_QPA_PLATFORM": "wayland",
                         "XDG_SESSION_TYPE": "wayland"})
        self.wayland = True

    def start_sway(self, mode="1440x900", floating=False, rules=()):
        """sway's headless compositor (wlroots), which draws the frames of its windows itself
        (server-side decorations); the program then runs as a native Wayland client. sway refuses to
        run as root: as root it runs as nobody, in a runtime folder of its own, and its socket is named
        by its path. Its background is SWAY_BACKGROUND, a colour nothing else shows."""
        # Beside the desktop's runtime folder, which only its owner may enter.
        runtime = tempfile.mkdtemp(prefix="korvel-sway-", dir=os.path.dirname(self.runtime))
        self.sway_runtime = runtime
        config = os.path.join(self.home, "sway.conf")
        with open(config, "w") as f:
            # A rate must be named: without one the headless output reports 0 Hz, and a screen cast
            # of it sends its first frame only.
            f.write("output HEADLESS-1 mode --custom %s@60Hz position 0 0 bg #c0ffee solid_color\n"
                    "xwayland disable\n" % mode)
            for rule in rules:
                f.write(rule + "\n")
            if floating:
                # Windows float at the top left, leaving most of the background in sight.
                f.write('for_window [app_id=".*"] floating enable, resize set 960 600, move position 0 0\n')
        os.chmod(self.home, 0o755)
        os.chmod(config, 0o644)
        command = ["sway", "-c", config]
        if os.geteuid() == 0:
            os.chown(runtime, 65534, 65534)
            command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
        env = dict(self.env, XDG_RUNTIME_DIR=runtime, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                   WLR_LIBINPUT_NO_DEVICES="1", HOME="/tmp")
        env.pop("WAYLAND_DISPLAY", None)
        sway = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(sway)
        socket_path = os.path.join(runtime, "wayland-1")
        if not wait_until(lambda: os.path.exists(socket_path), 10):
            raise AssertionError("sway did not start")
        self.sway_env = dict(self.env, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="wayland-1")
        self.env.update({"WAYLAND_DISPLAY": socket_path, "QT_QPA_PLATFORM": "wayland", "XDG_SESSION_TYPE": "wayland"})

    def start_screen_cast(self, mode="1920x1080", chooser="none", rules=None):
        """A wlroots desktop whose ScreenCast portal hands out real frames: sway, PipeWire with
        WirePlumber, the wlroots portal back end (built by scripts/wlr-portal to hand out shared
        memory, as this machine has no render node) and the portal front end, on this desktop's
        session bus. chooser "none" shares the output with nobody asked; "cancel" is a chooser
        that answers nothing (the person closed it). `rules`: sway's window rules in place of
        floating every window at the top left."""
        self.start_sway(mode, floating=rules is None, rules=rules or ())
        self.start_pipewire()
        env = self.pipewire_env
        portal = subprocess.run(["bash", os.path.join(SOURCE_DIR, "scripts/wlr-portal")], capture_output=True,
                                text=True).stdout.strip()
        if not portal:
            raise AssertionError("scripts/wlr-portal gave no portal")
        config = os.path.join(self.home, "wlr-portal.conf")
        with open(config, "w") as f:
            f.write("[screencast]\nchooser_type=%s\n" % ("none" if chooser == "none" else "simple")
                    + ("output_name=HEADLESS-1\n" if chooser == "none" else "chooser_cmd=/bin/false\n"))
        portals = os.path.join(self.home, "portals")
        os.makedirs(portals, exist_ok=True)
        shutil.copy("/usr/share/xdg-desktop-portal/portals/wlr.portal", portals)
        portal_env = dict(env, XDG_CURRENT_DESKTOP="sway", XDG_DESKTOP_PORTAL_DIR=portals)
        self.screen_cast_log = os.path.join(self.home, "portal.log")
        with open(self.screen_cast_log, "w") as log:
            self.procs.append(subprocess.Popen([portal, "-l", "DEBUG", "-c", config], env=portal_env, stdout=log,
                                               stderr=log))
            frontend = next(p for p in ("/usr/libexec/xdg-desktop-portal", "/usr/lib/xdg-desktop-portal") if
                            os.path.exists(p))
            self.procs.append(subprocess.Popen([frontend, "-r"], env=portal_env, stdout=log, stderr=log))
        if not wait_until(lambda: self._portal_has("org.freedesktop.portal.ScreenCast"), 15):
            raise AssertionError("the ScreenCast portal did not appear")

    def _portal_has(self, interface):
        out = subprocess.run(["gdbus", "introspect", "--session", "--dest", "org.freedesktop.portal.Desktop",
                              "--object-path", "/org/freedesktop/portal/desktop"], env=self.env,
                             capture_output=True, text=True, timeout=10).stdout
        return interface in out

    def screen_cast_sessions(self):
        """The portal back end's open sessions (object paths), as the wlroots portal holds them."""
        out = subprocess.run(["gdbus", "introspect", "--session", "--dest", "org.freedesktop.impl.portal.desktop.wlr",
                              "--object-path", "/org/freedesktop/portal/desktop/session", "--recurse"], env=self.env,
                             capture_output=True, text=True, timeout=10).stdout
        return [p for p in re.findall(r"node (/\S+)", out) if p.count("/") == 7]

    def close_screen_cast_from_the_desktop(self, session):
        """Ends a share in the portal's back end, as a desktop's own stop does: its PipeWire node goes."""
        subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.impl.portal.desktop.wlr",
                        "--object-path", session, "--method", "org.freedesktop.impl.portal.Session.Close"],
                       env=self.env, capture_output=True, timeout=10)

    def pipewire_streams_of(self, pid):
        """The PipeWire stream nodes process `pid` holds (pw-dump)."""
        out = subprocess.run(["pw-dump"], env=self.pipewire_env, capture_output=True, text=True, timeout=20).stdout
        try:
            objects = json.loads(out or "[]")
        except ValueError:
            return []
        clients = {o["id"] for o in objects if o.get("type") == "PipeWire:Interface:Client" and
                   str((o.get("info") or {}).get("props", {}).get("application.process.id")) == str(pid)}
        return [o for o in objects if o.get("type") == "PipeWire:Interface:Node" and
                (o.get("info") or {}).get("props", {}).get("client.id") in clients]

    def sway_rows(self):
        """sway's screen as rows of (r, g, b), from grim."""
        shot = os.path.join(tempfile.mkdtemp(dir=self.home), "sway.png")
        subprocess.run(["grim", shot], env=self.sway_env, capture_output=True, timeout=20)
        return png_rows(shot) if os.path.exists(shot) else []

    def x_clients_of(self, pid):
        """How many X connections the audited Xvfb saw from process `pid`."""
        with open(self.x_audit, errors="replace") as f:
            return sum(1 for l in f if "pid=%d " % pid in l or "pid=%d)" % pid in l)

    def start_shortcuts_portal(self, *args):
        """A stand-in GlobalShortcuts portal front-end on the session bus."""
        self.portal_lines = self._start_stand_in("shortcuts_portal.py", *args)

    def press_portal_shortcut(self, shortcut_id):
        self.gdbus("--dest", "org.freedesktop.portal.Desktop", "--object-path", "/org/korvel/test",
                   "--method", "org.korvel.test.Portal.Activate", shortcut_id)

    def _start_stand_in(self, script, *args):
        """A stand-in desktop service (tests/support/SCRIPT) on the session bus; returns the list its
        output lines are collected in, once it printed READY."""
        process = subprocess.Popen(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/support", script)] + list(args),
                                   env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(process)
        if process.stdout.readline().strip() != "READY":
            raise AssertionError(script + " did not start")
        lines = []

        def read():
            for line in process.stdout:
                lines.append(line.rstrip("\n"))
        threading.Thread(target=read, daemon=True).start()
        return lines

    def start_accessibility(self):
        """The accessibility bus, as a screen reader's session has it: started by its launcher with
        the screen reader on (org.a11y.Status ScreenReaderEnabled, as Orca sets it), before the
        program (Qt asks at start whether anyone listens). Nothing asks the bus anything before
        its name is owned: an earlier call would start a second launcher, with the reader off."""
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(launcher)
        owned = lambda: "true" in self.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                                             "--method", "org.freedesktop.DBus.NameHasOwner", "org.a11y.Bus")
        if not wait_until(owned, 20):
            raise AssertionError("the accessibility bus did not start")
        self.gdbus("--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
                   "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "ScreenReaderEnabled", "<true>")

    def accessible_tree(self, application="korvel-meet"):
        """The program's tree as a screen reader reads it (tests/support/accessibility_reader.py)."""
        out = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/support/accessibility_reader.py"),
                              "tree", application], env=self.env, capture_output=True, timeout=60, text=True)
        return json.loads(out.stdout.strip() or "null")

    def press_accessible_button(self, application, name):
        """Presses an application's button through AT-SPI, as a screen reader's user does; whether
        there was one."""
        out = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/support/accessibility_reader.py"),
                              "press", application, name], env=self.env, capture_output=True, timeout=60, text=True)
        return out.stdout.strip() == "true"

    def accessible_box(self, application, name, item=False):
        """Where an application's button (`item`: list item) labelled `name` is, as AT-SPI
        gives it: [x, y, width, height] (within its window, for a Wayland client), or None."""
        out = subprocess.run(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/support/accessibility_reader.py"),
                              "where-item" if item else "where", application, name], env=self.env,
                             capture_output=True, timeout=60, text=True)
        return json.loads(out.stdout.strip() or "null")

    def listen_for_accessibility_events(self, kind, seconds):
        """The AT-SPI events of `kind` in the next `seconds`, as a screen reader hears them: the list
        fills (tests/support/accessibility_reader.py)."""
        process = subprocess.Popen(["/usr/bin/python3", os.path.join(SOURCE_DIR, "tests/support/accessibility_reader.py"),
                                    "events", kind, str(seconds)], env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
        self.procs.append(process)
        if process.stdout.readline().strip() != "READY":
            raise AssertionError("the accessibility event listener did not start")
        heard = []

        def read():
            for line in process.stdout:
                heard.append(json.loads(line))
        threading.Thread(target=read, daemon=True).start()
        return heard

    def start_screen_saver(self):
        """A stand-in org.freedesktop.ScreenSaver on the session bus; its lines say what was inhibited."""
        self.screen_saver_lines = self._start_stand_in("screensaver.py")

    def inhibitions(self):
        """The screen saver's calls so far, as ("INHIBIT", reason) and ("UNINHIBIT", None)."""
        calls = []
        for line in list(self.screen_saver_lines):
            if line.startswith("INHIBIT "):
                calls.append(("INHIBIT", line.split("\t", 1)[1]))
            elif line.startswith("UNINHIBIT "):
                calls.append(("UNINHIBIT", None))
        return calls

    def start_logind(self):
        """A private system bus (DBUS_SYSTEM_BUS_ADDRESS for what starts after) with a stand-in
        logind on it, before the program (it looks for its session at start)."""
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1", "--nopidfile"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.logind_lines = self._start_stand_in("logind.py")

    def logind(self, method, *args):
        """Drives the stand-in logind: Lock, Unlock, SetLockedHint true|false, Sleep true|false."""
        return subprocess.run(["gdbus", "call", "--address", self.env["DBUS_SYSTEM_BUS_ADDRESS"],
                               "--dest", "org.freedesktop.login1", "--object-path", "/org/freedesktop/login1",
                               "--method", "org.korvel.test.Logind." + method] + list(args),
                              env=self.env, capture_output=True, timeout=10, check=True).stdout.decode()

    def start_status_notifier_watcher(self):
        """A stand-in StatusNotifierWatcher on the session bus, before the program (Qt looks once)."""
        self.watcher_lines = self._start_stand_in("status_notifier_watcher.py")
        self.watcher_process = self.procs[-1]

    def start_launcher_dock(self):
        """A stand-in dock on the session bus; returns the list of the LauncherEntry updates it heard,
        as "UPDATE <application> <count type> <count> <count-visible>"."""
        return self._start_stand_in("launcher_dock.py")

    def status_notifier_items(self):
        return [l.split()[1:] for l in list(self.watcher_lines) if l.startswith("ITEM ")]

    def tray_item_property(self, name):
        """A property of the program's StatusNotifierItem, as gdbus prints it."""
        service, path = self.status_notifier_items()[-1]
        return self.gdbus("--dest", service, "--object-path", path, "--method",
                          "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name)

    def tray_icon_pixels(self, colour, tolerance=40):
        """Pixels near `colour` in the item's icon, as a tray host draws it (IconPixmap: ARGB32,
        big-endian)."""
        data = [int(b, 16) for b in re.findall(r"0x([0-9a-f]{2})", self.tray_item_property("IconPixmap"))]
        return sum(1 for i in range(0, len(data) - 3, 4) if data[i] > 128 and
                   all(abs(data[i + 1 + k] - colour[k]) <= tolerance for k in range(3)))

    def click_tray_menu(self, label):
        """Clicks the item's menu entry whose label starts with `label`, as a tray host does (dbusmenu)."""
        service, _ = self.status_notifier_items()[-1]
        menu = re.search(r"objectpath '([^']+)'", self.tray_item_property("Menu")).group(1)
        layout = self.gdbus("--dest", service, "--object-path", menu, "--method",
                            "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []")
        entry = re.search(r"\((\d+), \{[^}]*'label': <'" + re.escape(label), layout)
        if not entry:
            raise AssertionError("no menu entry " + label + " in " + layout)
        self.gdbus("--dest", service, "--object-path", menu, "--method", "com.canonical.dbusmenu.Event",
                   entry.group(1), "clicked", "<int32 0>", "uint32 0")

    def tray_items_of_the_program(self):
        """How many windows of the program the tray host has docked."""
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True).stdout.decode()
        lines = tree.splitlines()
        count, panel_indent = 0, None
        for line in lines:
            indent = len(line) - len(line.lstrip())
            if '("panel" "trayer")' in line:
                panel_indent = indent
                continue
            if panel_indent is not None and indent <= panel_indent and line.strip().startswith("0x"):
                panel_indent = None
            if panel_indent is not None and '("korvel-meet" "korvel-meet")' in line:
                count += 1
        return count

    def _tray_pixels(self):
        shot = os.path.join(self.home, "tray.rgb")
        subprocess.check_call(["import", "-window", "root", "-crop", "64x32+1536+0", "+repage", "-depth", "8",
                               "rgb:" + shot], env=self.env)
        with open(shot, "rb") as f:
            pixels = f.read()
        return [tuple(pixels[i:i + 3]) for i in range(0, len(pixels) - 2, 3)]

    def red_pixels_in_tray(self):
        """How many pixels of the tray area (top right corner) are the muted icon's red."""
        return sum(1 for p in self._tray_pixels() if p[0] > 230 and 40 < p[1] < 80 and 30 < p[2] < 70)

    def tray_pixels(self, colour):
        """How many pixels of the tray area are `colour` (within a few levels)."""
        return sum(1 for p in self._tray_pixels() if close_to(p, colour))

    def main_window(self):
        """The X window id of the program's main window (not its tray icon or group leader)."""
        def largest():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Korvel Meet$"], env=self.env,
                                   capture_output=True).stdout.decode().split()
            sized = []
            for w in found:
                geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], env=self.env,
                                          capture_output=True).stdout.decode()
                values = dict(l.split("=", 1) for l in geometry.split() if "=" in l)
                sized.append((int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0)), w))
            return max(sized)[1] if sized and max(sized)[0] > 10000 else None
        window = wait_until(largest, 20)
        if not window:
            raise AssertionError("no main window of the program")
        return window

    def xdotool(self, *args):
        subprocess.check_call(["xdotool"] + list(args), env=self.env)

    def activate(self, window, timeout=30):
        """Makes `window` the active one through the window manager. A window manager that has only
        just started may not yet say it supports activation (xdotool then refuses), and a request it
        drops leaves xdotool waiting for an activation that never comes: each try is given a few
        seconds, then the window is asked for again."""
        failures = []

        def attempt():
            try:
                tried = subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=self.env,
                                       capture_output=True, timeout=5)
            except subprocess.TimeoutExpired:
                failures.append("not active 5 s after the request")
                return False
            if tried.returncode != 0:
                failures.append(tried.stderr.decode(errors="replace").strip())
            return tried.returncode == 0

        if not wait_until(attempt, timeout, 0.2):
            raise AssertionError("window %s could not be activated (%d tries, the last: %s)" %
                                 (window, len(failures), failures[-3:]))

    def start_window_manager(self):
        """openbox on the display: it sends the close message a title-bar button sends."""
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        wait_until(lambda: subprocess.run(["wmctrl", "-m"], env=self.env, capture_output=True).returncode == 0, 10)

    def start_notification_server(self):
        """dunst on the private session bus, as the desktop's notification server. What reaches it is
        recorded from the bus: a notification closed a moment after it came may never be drawn
        (dunst draws on its own time), yet it reached the desktop."""
        config = os.path.join(self.home, "dunstrc")
        with open(config, "w") as f:
            # Notifications never expire: dunst takes the timeout per urgency, and a busy machine
            # may take longer than the default ten seconds to show one.
            # Markup as a desktop's dunstrc has it: the server then reads bodies as markup.
            # Every notification drawn at once (newer dunst draws 20 and keeps the rest waiting).
            f.write("[global]\n    follow = none\n    markup = full\n    notification_limit = 0\n"
                    "[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n"
                    "[urgency_critical]\n    timeout = 0\n")
        if not getattr(self, "notify_calls", None):
            # Every Notify call on the bus, whoever sends it; once per desktop (a restarted server
            # keeps the record). GetServerInformation only tells that the monitor is listening.
            self.notify_calls = os.path.join(self.home, "notify-calls.txt")
            monitor = subprocess.Popen(
                ["dbus-monitor", "--session",
                 "type='method_call',interface='org.freedesktop.Notifications',member='Notify'",
                 "type='method_call',interface='org.freedesktop.Notifications',member='GetServerInformation'"],
                env=self.env, stdout=open(self.notify_calls, "w"), stderr=subprocess.DEVNULL)
            self.procs.append(monitor)
        server = subprocess.Popen(["dunst", "-config", config], env=self.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.procs.append(server)

        # Up once it answers on the bus, and heard by the monitor: what is sent before would be lost.
        def listening():
            asked = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                                    "--object-path", "/org/freedesktop/Notifications", "--method",
                                    "org.freedesktop.Notifications.GetServerInformation"],
                                   env=self.env, capture_output=True, timeout=10)
            with open(self.notify_calls, errors="replace") as f:
                return asked.returncode == 0 and "member=GetServerInformation" in f.read()
        if not wait_until(listening, 60, 0.2):
            raise AssertionError("dunst did not come up")

    def shown_notifications(self):
        """(app name, title, body) of every notification sent to the desktop's server, in order.
        What is on the screen is displayed_notifications()."""
        if not getattr(self, "notify_calls", None):
            return []
        with open(self.notify_calls, errors="replace") as f:
            lines = f.read().splitlines()
        shown = []
        for i, line in enumerate(lines):
            if not (line.startswith("method call ") and "member=Notify" in line):
                continue
            # app_name, replaces_id, app_icon, summary, body: one value a line after the call.
            values = [v.strip() for v in lines[i + 1:i + 6]]
            if len(values) < 5 or not all(v.startswith(("string ", "uint32 ")) for v in values):
                continue
            text = [v[len('string "'):-1] if v.startswith("string ") else v for v in values]
            shown.append((text[0], text[3], text[4]))
        return shown

    def notification_pixels(self, colour):
        """Pixels near `colour` in dunst's windows on the screen (where it draws the notifications)."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Dunst"], env=self.env,
                               capture_output=True, text=True).stdout.split()
        count = 0
        for window in found:
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=self.env,
                                      capture_output=True, text=True).stdout
            g = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            pixels = self.screen().pixels(int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))
            count += sum(1 for p in pixels if close_to(p, colour, 24))
        return count

    def displayed_notifications(self):
        out = self.gdbus("--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                         "--method", "org.freedesktop.DBus.Properties.Get", "org.dunstproject.cmd0",
                         "displayedLength").strip()
        return int(out.split()[1].rstrip(">,)"))

    def invoke_first_notification(self):
        self.gdbus("--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                   "--method", "org.dunstproject.cmd0.NotificationAction", "0")

    def gdbus(self, *args):
        return subprocess.run(["gdbus", "call", "--session"] + list(args), env=self.env, capture_output=True,
                              timeout=10, check=True).stdout.decode()

    def start(self, *args, **kw):
        return Program(self, args, **kw)

    def run(self, *args, timeout=20, program=PROGRAM):
        return subprocess.run([program] + list(args), env=self.env, capture_output=True, timeout=timeout)

    def opened_urls(self):
        if not os.path.exists(self.opened_file):
            return []
        with open(self.opened_file) as f:
            return [l.strip() for l in f if l.strip()]

    def _server(self, path, body=None):
        ctx = ssl.create_default_context(cafile=os.path.join(self.certs, "ca.pem"))
        req = urllib.request.Request("https://127.0.0.1:%d%s" % (self.port, path),
                                     data=None if body is None else json.dumps(body).encode())
        return urllib.request.urlopen(req, context=ctx, timeout=10).read()

    def reports(self, kind=None):
        all_reports = json.loads(self._server("/control/reports"))
        return [r for r in all_reports if kind is None or r["kind"] == kind]

    def requests(self):
        return json.loads(self._server("/control/requests"))

    def set_manifest(self, status=200, body="", mode="normal"):
        self._server("/control/manifest", {"status": status, "body": body, "mode": mode})

    def set_pac(self, script):
        """The proxy auto-configuration script the test server serves at /proxy.pac."""
        self._server("/control/pac", script)

    def start_proxy(self, auth=None):
        """A forwarding CONNECT proxy on loopback (tests/support/connect_proxy.py); returns its port
        and the list of its lines ("CONNECT host:port user=… ua=…", "DENIED host:port user=…")."""
        process = subprocess.Popen([sys.executable, os.path.join(SOURCE_DIR, "tests/support/connect_proxy.py")]
                                   + (["--auth", auth] if auth else []),
                                   env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(process)
        words = process.stdout.readline().split()
        if not words or words[0] != "READY":
            raise AssertionError("the proxy did not start")
        lines = []

        def read():
            for line in process.stdout:
                lines.append(line.rstrip("\n"))
        threading.Thread(target=read, daemon=True).start()
        return int(words[1]), lines

    def socket_path(self):
        return os.path.join(self.env["XDG_RUNTIME_DIR"], "korvel-meet.socket")

    def close(self):
        if getattr(self, "sway_runtime", None):
            shutil.rmtree(self.sway_runtime, ignore_errors=True)
        if getattr(self, "_screen", None):
            self._screen.close()
            self._screen = None
        for p in self.programs:
            p.stop(signal.SIGKILL if p.process.poll() is None else signal.SIGTERM, timeout=5)
        super().close()

    def screenshot(self, path):
        subprocess.check_call(["import", "-window", "root", path], env=self.env)

    # --- what the screen shows ---------------------------------------------------------
    def screen(self):
        """One X connection to the display, kept for every pixel read."""
        if not getattr(self, "_screen", None):
            self._screen = Screen(self.env["DISPLAY"])
        return self._screen

    def _weston_screenshot(self):
        """weston-screenshooter's PNG of the compositor's screen, or None."""
        folder = tempfile.mkdtemp(dir=self.home)
        subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, capture_output=True, timeout=20)
        shots = [f for f in os.listdir(folder) if f.endswith(".png")]
        return os.path.join(folder, shots[0]) if shots else None

    def wayland_rows(self):
        """The compositor's screen as rows of (r, g, b)."""
        shot = self._weston_screenshot()
        return png_rows(shot) if shot else []

    def _wayland_pixels(self):
        """Every 7th pixel of the compositor's screen."""
        shot = self._weston_screenshot()
        if not shot:
            return []
        raw = subprocess.run(["convert", shot, "-depth", "8", "rgb:-"], capture_output=True, timeout=20).stdout
        return [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 21)]

    def window_shows(self, colour):
        """Whether the program's window shows `colour`: at its centre on X11; on Wayland, where the
        window's place is the compositor's, over at least a fifth of the screen."""
        if getattr(self, "wayland", False):
            pixels = self._wayland_pixels()
            return bool(pixels) and sum(close_to(p, colour) for p in pixels) >= len(pixels) // 5
        return close_to(self.screen().window_centre(), colour)

    def wait_for_colour(self, colour, timeout=10):
        return wait_until(lambda: self.window_shows(colour), timeout, 0.02)

    def overlay_shown(self):
        """The loading overlay on the screen: around the window's centre, mostly the screen's
        background with the light ring and text of the overlay in it (an empty window has no light)."""
        window = self.screen().largest_window()
        if not window:
            return False
        x, y, width, height = window
        pixels = self.screen().pixels(x + width // 2 - 80, y + height // 2 - 80, 160, 160)
        background = sum(close_to(p, SCREEN_BACKGROUND) for p in pixels)
        light = sum(min(p) > 90 for p in pixels)
        return background > len(pixels) // 2 and light > 20

    def untrusted_notice_shown(self):
        """A red notice bar along the bottom of the program's window (X11)."""
        window = self.screen().largest_window()
        if not window:
            return False
        x, y, width, height = window
        pixels = self.screen().pixels(x + width // 4, y + height - 20, width // 2, 4)
        red = sum(close_to(p, (0xD3, 0x2F, 0x2F)) for p in pixels)
        return red > len(pixels) // 2

    def hold_start_page(self):
        """The server answers no start page until release_start_page: a slow first load."""
        self._server("/control/hold-start-page", {})

    def release_start_page(self):
        self._server("/control/release-start-page", {})

    def reset_start_page(self, reset=True):
        """Start pages are answered with a reset connection (the service unreachable), or again."""
        self._server("/control/reset-start-page" if reset else "/control/serve-start-page", {})


class SessionTest(unittest.TestCase):
    """A test in a real desktop session of `session` (a Desktop class), started by start_desktop; its
    screen is saved at the end, as `screenshot_name`, where KORVEL_SCREENSHOT_DIR names a folder."""
    session = None
    screenshot_prefix = "session"

    def setUp(self):
        self.desktop = None

    def start_desktop(self, **kw):
        self.desktop = self.session(**kw)
        return self.desktop

    def tearDown(self):
        if not self.desktop:
            return
        shots = os.environ.get("KORVEL_SCREENSHOT_DIR")
        if shots:
            try:
                self.desktop.screenshot(os.path.join(shots, "%s-%s.png" % (self.screenshot_prefix, self._testMethodName)))
            except Exception:
                pass
        self.desktop.close()


def accessible_nodes(node):
    """Every node of a tree read by accessible_tree, the node itself first."""
    if not node:
        return
    yield node
    for child in node.get("children", []):
        yield from accessible_nodes(child)


def find_accessible(node, role, name=None):
    """The first node of that role (and name), or None. A role may be given as a tuple of the names
    different AT-SPI versions use ("push button" up to Debian 12, "button" from Debian 13 on)."""
    roles = role if isinstance(role, tuple) else (role,)
    for n in accessible_nodes(node):
        if n["role"] in roles and (name is None or n["name"] == name):
            return n
    return None


BUTTON_ROLES = ("push button", "button")


def hand_over_frame(urls, command="open", version=1, token=""):
    """A hand-over message as a later start sends it (CBOR written by hand)."""
    def text(s):
        b = s.encode()
        return head(3, len(b)) + b

    def head(major, n):
        if n < 24:
            return bytes([major << 5 | n])
        if n < 256:
            return bytes([major << 5 | 24, n])
        if n < 65536:
            return bytes([major << 5 | 25]) + struct.pack(">H", n)
        return bytes([major << 5 | 26]) + struct.pack(">I", n)

    payload = head(5, 3) + text("command") + text(command) + text("urls") + head(4, len(urls))
    for u in urls:
        payload += text(u)
    payload += text("activationToken") + text(token)
    return b"KMHO" + bytes([version]) + struct.pack(">I", len(payload)) + payload


def send_raw(path, data, read_ack=True, timeout=5):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.connect(path)
    s.sendall(data)
    ack = b""
    if read_ack:
        try:
            ack = s.recv(1)
        except (socket.timeout, ConnectionResetError):
            ack = b""
    s.close()
    return ack
