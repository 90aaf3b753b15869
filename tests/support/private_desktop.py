"""The private desktop every test of real parts runs in: one recipe for the
C++ and the Python harnesses.

It makes a temporary HOME with its own XDG folders, a throw-away CA trusted
only there (the NSS database of that HOME, for the web engine), the tests'
HTTPS server, an Xvfb display and, when asked, a session bus. Further desktop
parts are added by name (see PARTS; "pipewire" adds PipeWire with WirePlumber). The web engine is told, after
--webEngineArgs, to resolve every host name to the test server; nothing in
the program itself is switched for testing.

Python tests import PrivateDesktop. C++ tests run this file:

    python3 private_desktop.py [--parts server,xvfb,bus] [--port N]

It prints one JSON line ({"env": {...}, "engineArgs": [...], "home": ...,
"certs": ..., "port": N}), keeps the desktop up while its standard input is
open, and takes it down when that closes.
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

# Arguments for the web engine that every harness passes after --webEngineArgs.
ENGINE_ARGS = ["--disable-gpu", "--use-fake-device-for-media-stream", "--disable-background-networking"]

PARTS = ("server", "xvfb", "bus")


class PrivateDesktop:
    def __init__(self, parts=PARTS, port=0, desktop_portals=False):
        # The desktop's portals (xdg-desktop-portal) start by D-Bus activation only where a test asks
        # for them (a real GNOME session): elsewhere each test's desktop parts are the ones it starts.
        self.desktop_portals = desktop_portals
        # Port 443 only inside the private network of in_private_network.sh,
        # where the service's hosts resolve to this machine.
        self.fixed_port = port
        self.port = port
        self.http_port = 0
        self.home = tempfile.mkdtemp(prefix="korvel-desktop-")
        self.runtime = self._make_runtime_folder()
        self.procs = []
        self.bus_pid = None
        env = dict(os.environ)
        for var in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
            env.pop(var, None)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_CACHE_HOME": os.path.join(self.home, "cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "xcb",
        })
        if os.geteuid() == 0:
            # The web engine's own variable; the program never turns its sandbox off.
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        for d in ("config", "data", "cache", "data/applications"):
            os.makedirs(os.path.join(self.home, d), exist_ok=True)
        self.env = env
        try:
            self._trust_test_ca()
            if "server" in parts:
                self._start_server()
            if "xvfb" in parts:
                self._start_xvfb()
            if "bus" in parts:
                self._start_session_bus()
            if "pipewire" in parts:
                self.start_pipewire()
        except BaseException:
            self.close()
            raise

    def _trust_test_ca(self):
        self.certs = os.environ.get("KORVEL_TEST_CERTS") or os.path.join(self.home, "certs")
        subprocess.check_call(["bash", os.path.join(SOURCE_DIR, "tests/support/make_test_certs.sh"), self.certs])
        db = "sql:" + os.path.join(self.home, ".pki/nssdb")
        os.makedirs(os.path.join(self.home, ".pki/nssdb"))
        subprocess.check_call(["certutil", "-N", "-d", db, "--empty-password"])
        subprocess.check_call(["certutil", "-A", "-d", db, "-n", "korvel-test-ca", "-t", "C,,",
                               "-i", os.path.join(self.certs, "ca.pem")])

    def _start_server(self):
        server = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE_DIR, "tests/support/test_server.py"),
             "--cert", os.path.join(self.certs, "server.pem"), "--key", os.path.join(self.certs, "server.key"),
             "--port", str(self.fixed_port)],
            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.procs.append(server)
        words = server.stdout.readline().decode().split()
        self.port = int(words[1])
        self.http_port = int(words[3])

    def _start_xvfb(self):
        # Started again when it does not answer a first client: seen rarely under load, Xvfb
        # accepted a client at its start and left it unanswered for minutes.
        for _ in range(3):
            xvfb, display = self._launch_xvfb()
            if self._answers(display):
                self.env["DISPLAY"] = display
                return
            xvfb.kill()
            xvfb.wait()
            self.procs.remove(xvfb)
        raise RuntimeError("Xvfb did not answer a client")

    def _launch_xvfb(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                pass_fds=(w,), stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        self.procs.append(xvfb)
        if not number.strip():
            raise RuntimeError("Xvfb gave no display number")
        return xvfb, ":" + number.decode().strip()

    def _answers(self, display):
        try:
            return subprocess.run(["xdpyinfo", "-display", display], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, timeout=10).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def _start_session_bus(self):
        config = ["--session"]
        if not self.desktop_portals:
            # A service folder of this desktop's own comes first, and its portal service fails to
            # start at once: a call to the portal gets an error, as on a desktop without one.
            services = os.path.join(self.home, "dbus-services")
            os.makedirs(services)
            with open(os.path.join(services, "org.freedesktop.portal.Desktop.service"), "w") as f:
                f.write("[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/false\n")
            conf = os.path.join(self.home, "session-bus.conf")
            with open(conf, "w") as f:
                f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN" '
                        '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                        "<busconfig><servicedir>%s</servicedir><include>/usr/share/dbus-1/session.conf</include>"
                        "</busconfig>\n" % services)
            config = ["--config-file=" + conf]
        out = subprocess.check_output(["dbus-daemon"] + config + ["--fork", "--print-address=1", "--print-pid=1",
                                       "--nopidfile"], env=self.env).decode().split("\n")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = out[0].strip()
        self.bus_pid = int(out[1].strip())

    def start_pipewire(self):
        """PipeWire with its session manager (WirePlumber, which links streams to their targets), in this
        desktop's runtime folder; its socket is pipewire-0 there."""
        # WirePlumber 0.4 ends at once where it cannot follow logind (no systemd here).
        drop_in = os.path.join(self.home, "config/wireplumber/bluetooth.lua.d")
        os.makedirs(drop_in, exist_ok=True)
        with open(os.path.join(drop_in, "51-no-logind.lua"), "w") as f:
            f.write('bluez_monitor.properties["with-logind"] = false\n')
        env = dict(self.env)
        env.pop("QT_QPA_PLATFORM", None)
        self.procs.append(subprocess.Popen(["pipewire"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        socket_path = os.path.join(self.runtime, "pipewire-0")
        for _ in range(100):
            if os.path.exists(socket_path):
                break
            time.sleep(0.05)
        self.procs.append(subprocess.Popen(["wireplumber"], env=env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL))
        self.pipewire_env = env

    def engine_args(self):
        # refused.korvel.ru leads to a closed port (a load that really fails),
        # insecure.test to the plain-http listener, every other host to the HTTPS server.
        resolve = [] if self.fixed_port else [
            "--host-resolver-rules=MAP refused.korvel.ru 127.0.0.1:1, MAP insecure.test 127.0.0.1:%d, "
            "MAP * 127.0.0.1:%d" % (self.http_port, self.port)]
        return resolve + ENGINE_ARGS

    def _make_runtime_folder(self):
        """A private folder in memory, as a login session's runtime folder is (/run/user/<uid>, a
        tmpfs): what is written there (the program's lock, its socket) is never synced to a disk.
        In the home folder where no tmpfs is at hand."""
        if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK | os.X_OK):
            return tempfile.mkdtemp(prefix="korvel-runtime-", dir="/dev/shm")
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700)
        return runtime

    def close(self):
        for p in self.procs:
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
            if p.stdout:
                p.stdout.close()
        self.procs = []
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except OSError:
                pass
            self.bus_pid = None
        self._unmount_below(self.runtime)
        shutil.rmtree(self.runtime, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)

    @staticmethod
    def _unmount_below(folder):
        """What a desktop part mounted in the folder (the document portal's FUSE file system in the
        runtime folder): a FUSE mount whose server has gone cannot even be looked at."""
        with open("/proc/self/mounts") as mounts:
            below = [m.split()[1] for m in mounts if m.split()[1].startswith(folder.rstrip("/") + "/")]
        for mount in reversed(below):
            subprocess.run(["umount", "-l", mount], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--parts", default=",".join(PARTS))
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    desktop = PrivateDesktop(parts=[p for p in args.parts.split(",") if p], port=args.port)
    try:
        changed = {k: v for k, v in desktop.env.items() if os.environ.get(k) != v}
        print(json.dumps({"env": changed, "engineArgs": desktop.engine_args(), "home": desktop.home,
                          "certs": desktop.certs, "port": desktop.port,
                          "httpPort": getattr(desktop, "http_port", 0)}), flush=True)
        sys.stdin.read()  # until the test closes its end
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
