"""End to end: the daily update check of the real program. Runs inside
in_private_network.sh, where the production host resolves to the test server
on port 443 and its CA is trusted by the system."""
import contextlib
import ctypes
import json
import os
import socket
import struct
import threading
import time
import unittest

from harness import BUTTON_ROLES, Desktop, accessible_nodes, find_accessible, wait_until

MANIFEST = {"linux": {"version": "99.0.0", "downloadUrl": "https://meet.korvel.ru/downloads/korvel-meet_99.0.0_amd64.deb",
                      "changelog": "• Звук в конференциях стал чище\n• Исправлены ошибки"}}
DOCS = os.environ.get("KORVEL_SCREENSHOT_DIR")
SYSTEM_CERTIFICATES = "/usr/share/ca-certificates"


@contextlib.contextmanager
def files_opened(top):
    """The names of the files opened under `top` while the block runs (inotify's IN_OPEN), by any process."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
    if fd < 0:
        raise OSError(ctypes.get_errno(), "inotify_init1")
    folders = {}
    for folder in [f for f, _, _ in os.walk(top)]:  # walked before the first watch: its own opens are not seen
        wd = libc.inotify_add_watch(fd, folder.encode(), 0x20)  # IN_OPEN
        if wd >= 0:
            folders[wd] = folder
    opened = []

    def read():
        while True:
            try:
                data = os.read(fd, 65536)
            except BlockingIOError:
                return opened
            at = 0
            while at < len(data):
                wd, mask, _, length = struct.unpack_from("iIII", data, at)
                name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
                at += 16 + length
                if name and not mask & 0x40000000:  # IN_ISDIR: a folder listed, no certificate read
                    opened.append(os.path.join(folders.get(wd, "?"), name))
    try:
        yield read
    finally:
        os.close(fd)


class DailyCheck(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(port=443)

    def tearDown(self):
        self.desktop.close()

    def manifest_fetches(self):
        return sum(1 for r in self.desktop.requests() if r.startswith("/downloads/version.json"))

    def test_a_newer_version_opens_the_dialog_and_a_second_start_fetches_nothing(self):
        self.desktop.set_manifest(200, json.dumps(MANIFEST))
        first = self.desktop.start()
        first.wait_for_line("Update available: 1.0.0 -> 99.0.0", 30)
        started = first.index_of("[PUSH] flutterReady received — starting push registration")
        self.assertGreaterEqual(started, 0)
        self.assertEqual(self.manifest_fetches(), 1)
        if DOCS:
            time.sleep(1.5)
            self.desktop.screenshot(os.path.join(DOCS, "update-dialog.png"))
        self.assertEqual(first.stop(), 0)
        second = self.desktop.start()
        second.wait_for_line("WebView Console: Media permissions script injected", 60)
        time.sleep(4)  # past the two seconds after which a check would run
        self.assertEqual(self.manifest_fetches(), 1)
        self.assertFalse(any("Update available" in l for l in second.lines()))

    def test_the_check_trusts_the_system_roots_without_reading_each_of_them(self):
        # Roots are looked up in the hashed folder when a chain needs one. The test server's chain
        # needs only the test CA, so none of the system's own certificates is opened, where
        # reading them all into memory would open every one of them.
        if not os.path.isdir(SYSTEM_CERTIFICATES):
            self.skipTest("no system certificates at " + SYSTEM_CERTIFICATES)
        self.desktop.set_manifest(200, '{"linux": {"version": "0.0.1", "downloadUrl": "https://meet.korvel.ru/d"}}')
        with files_opened(SYSTEM_CERTIFICATES) as opened:
            program = self.desktop.start()
            self.assertTrue(wait_until(lambda: any("App is up to date: " in l for l in program.lines()), 30),
                            "\n".join(program.lines()))
            self.assertEqual(opened(), [])

    def test_a_required_update(self):
        required = json.loads(json.dumps(MANIFEST))
        required["linux"]["isRequired"] = True
        self.desktop.set_manifest(200, json.dumps(required))
        program = self.desktop.start()
        program.wait_for_line("Update available: 1.0.0 -> 99.0.0", 30)
        if DOCS:
            time.sleep(1.5)
            self.desktop.screenshot(os.path.join(DOCS, "update-dialog-required.png"))


class ReadByAScreenReader(unittest.TestCase):
    """The update dialog as a person who uses a screen reader meets it, over AT-SPI."""

    def setUp(self):
        self.desktop = Desktop(port=443)
        self.desktop.start_window_manager()
        self.desktop.start_accessibility()

    def tearDown(self):
        self.desktop.close()

    def dialog(self):
        return find_accessible(self.desktop.accessible_tree(), "dialog")

    def test_the_dialog_is_named_holds_the_keyboard_and_takes_enter(self):
        self.desktop.set_manifest(200, json.dumps(MANIFEST))
        program = self.desktop.start()
        program.wait_for_line("Update available: 1.0.0 -> 99.0.0", 30)
        self.desktop.activate(self.desktop.main_window())
        self.assertTrue(wait_until(lambda: (self.dialog() or {}).get("name") == "Обновление клиента", 30),
                        self.desktop.accessible_tree())
        dialog = self.dialog()
        buttons = [n["name"] for n in accessible_nodes(dialog) if n["role"] in BUTTON_ROLES]
        self.assertEqual(buttons, ["Пропустить", "Позже", "Скачать"])
        self.assertTrue(find_accessible(dialog, BUTTON_ROLES, "Пропустить")["focused"], dialog)
        # Tab goes round the buttons and never leaves the dialog for the page behind it.
        heard = self.desktop.listen_for_accessibility_events("object:state-changed:focused", 30)
        for _ in range(4):
            self.desktop.xdotool("key", "Tab")
        self.assertTrue(wait_until(lambda: len(heard) >= 4, 10), heard)
        self.assertEqual([e["name"] for e in heard[:4]], ["Позже", "Скачать", "Пропустить", "Позже"])
        # Enter presses the focused button ("Позже"): the dialog goes, nothing is downloaded.
        self.desktop.xdotool("key", "Return")
        self.assertTrue(wait_until(lambda: self.dialog() is None, 15), self.desktop.accessible_tree())
        self.assertEqual(self.desktop.opened_urls(), [])


class SystemLog(unittest.TestCase):
    """A healthy start, with the manifest there, as the system log sees it."""

    def setUp(self):
        self.desktop = Desktop(port=443)

    def tearDown(self):
        self.desktop.close()

    def test_a_healthy_start_writes_no_error_line(self):
        # The program writes to /dev/log; a stand-in socket there reads the priorities. Every
        # process of the machine that logs writes there while it exists, so it is read all along
        # (its queue holds only a few datagrams) and only this program's lines are kept.
        if os.geteuid() != 0 or os.path.exists("/dev/log"):
            self.skipTest("needs root and no system log socket at /dev/log")
        stand_in = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        stand_in.bind("/dev/log")
        stand_in.settimeout(0.2)
        received = []
        reading = threading.Event()
        reading.set()

        def read():
            while reading.is_set():
                try:
                    received.append(stand_in.recv(65536).decode("utf-8", "replace"))
                except socket.timeout:
                    pass
        reader = threading.Thread(target=read, daemon=True)
        reader.start()
        try:
            self.desktop.set_manifest(200, '{"linux": {"version": "0.0.1", "downloadUrl": "https://meet.korvel.ru/d"}}')
            program = self.desktop.start()
            program.wait_for_line("WebView Console: Media permissions script injected", 60)
            # The update check, two seconds after the start, found the manifest.
            self.assertTrue(wait_until(lambda: any("App is up to date: " in l for l in program.lines()), 30),
                            "\n".join(program.lines()))
            time.sleep(0.5)  # the line's datagram, sent with its copy on standard error, is read
        finally:
            reading.clear()
            reader.join(5)
            stand_in.close()
            os.unlink("/dev/log")
        ours = [d for d in received if "korvel-meet[%d]: " % program.process.pid in d]
        self.assertTrue(any("LOAD STOP: https://meet.korvel.ru/" in d for d in ours), ours)
        self.assertTrue(any("App is up to date: " in d for d in ours), ours)
        # <11> is facility user, priority err.
        self.assertEqual([d for d in ours if d.startswith("<11>")], [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
