"""End-to-end tests of the real korvel-meet program in a private desktop."""
import os
import signal
import subprocess
import tempfile
import time
import unittest

from harness import (Desktop, PAGE_COLOUR, PROGRAM, BUILD_DIR, SOURCE_DIR, hand_over_frame, send_raw,
                     wait_until, gl_drivers_of, opengl_notices)

START = "https://meet.korvel.ru/"
USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) "
              "Version/17.0 Safari/605.1.15")


def descendants(pid):
    """Every process below `pid`, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, queue = [], [pid]
    while queue:
        for child in children.get(queue.pop(), []):
            found.append(child)
            queue.append(child)
    return found


class DesktopTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()

    def tearDown(self):
        self.desktop.close()

    def start_ready(self, *args):
        """Starts the program and waits until its page has loaded and announced readiness."""
        program = self.desktop.start(*args)
        program.wait_for_line("[PUSH] flutterReady received — starting push registration")
        program.wait_for_line("WebView Console: Media permissions script injected", 60)
        return program


class StartPage(DesktopTest):
    def test_the_start_page_loads_over_https_with_the_lines_in_order(self):
        # The engine's list of what it was started with: an info line up to Qt 6.4, a debug line
        # (written with --verbose) that its logging rule turns on from Qt 6.8.
        self.desktop.env["QT_LOGGING_RULES"] = "qt.webenginecontext.debug=true"
        program = self.start_ready("--verbose")
        start = program.index_of("LOAD START: " + START)
        stop = program.index_of("LOAD STOP: " + START)
        media = program.index_of("WebView Console: Media permissions script injected")
        self.assertTrue(0 <= start < stop < media, "\n".join(program.lines()))
        # The UI layer's lines go through the system log (its copy on standard error carries the tag).
        with open(program.log_path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
        self.assertIn("korvel-meet[%d]: LOAD START: %s" % (program.process.pid, START), raw)
        # The page's timers keep their rate while the window is minimised: the engine was given the
        # switch (its own list of what it was started with; bench/timers.py measures the rate).
        self.assertIn("disable-background-timer-throttling", raw)
        self.assertTrue(wait_until(lambda: self.desktop.reports("userAgent")))
        self.assertEqual(self.desktop.reports("userAgent")[0]["value"], USER_AGENT)
        # The window's icon comes once the page is on its way.
        window = self.desktop.main_window()
        icon = lambda: subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=self.desktop.env,
                                      capture_output=True).stdout.decode()
        self.assertTrue(wait_until(lambda: "_NET_WM_ICON(CARDINAL) = " in icon(), 10), icon())

    def test_a_foreign_link_goes_to_the_desktops_opener_and_the_page_stays(self):
        program = self.desktop.start("korvelmeet://meet.korvel.ru/?click=foreign")
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/?click=foreign", 60)
        self.assertTrue(wait_until(lambda: self.desktop.opened_urls(), 20), "\n".join(program.lines()))
        self.assertEqual(self.desktop.opened_urls(), ["https://example.org/outside"])
        # A link handed over after it loads in the page: what the click did is in the log before it.
        self.assertEqual(self.desktop.run("korvelmeet://meet.korvel.ru/?after=foreign").returncode, 0)
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/?after=foreign", 30)
        lines = program.lines()
        lines = lines[:max(i for i, l in enumerate(lines) if l.startswith("LOAD START: https://meet.korvel.ru/?after=foreign"))]
        last_start = max(i for i, l in enumerate(lines) if l.startswith("LOAD START: "))
        self.assertTrue(any(l.startswith("LOAD STOP: ") for l in lines[last_start:]),
                        "a load was left without its stop: the overlay would stay")
        self.assertFalse(any("example.org" in l for l in lines if l.startswith("LOAD")))

    def test_closing_the_window_through_the_window_manager_ends_the_program(self):
        self.desktop.start_window_manager()
        program = self.start_ready()
        engine = descendants(program.process.pid)
        self.assertTrue(engine, "the web engine runs in processes of its own")
        subprocess.check_call(["wmctrl", "-c", "Korvel Meet"], env=self.desktop.env)
        try:
            self.assertEqual(program.process.wait(10), 0)
        except subprocess.TimeoutExpired:
            self.fail("the program kept running after its window was closed:\n" + "\n".join(program.lines()))
        self.assertTrue(wait_until(lambda: not any(os.path.exists("/proc/%d" % p) for p in engine), 10),
                        "engine processes outlived the program")
        self.assertTrue(program.has_line("LOAD STOP: " + START))
        # The lock and the socket are free: a new start runs at once.
        self.start_ready()

    def test_cookies_and_local_storage_survive_a_restart(self):
        first = self.start_ready()
        self.assertTrue(wait_until(lambda: self.desktop.reports("storage")))
        self.assertEqual(first.stop(), 0)
        self.start_ready()
        self.assertTrue(wait_until(lambda: len(self.desktop.reports("storage")) == 2))
        again = self.desktop.reports("storage")[1]["value"]
        self.assertIn("korvel_session=kept", again["cookie"])
        self.assertEqual(again["local"], "kept")


BLUE = (0x15, 0x65, 0xC0)
BLUE_ROOM = "https://meet.korvel.ru/room/2?bg=1565c0"


def renderers_of(pid):
    """The web engine's renderer processes below `pid`."""
    found = []
    for child in descendants(pid):
        try:
            with open("/proc/%d/cmdline" % child, "rb") as f:
                if b"--type=renderer" in f.read():
                    found.append(child)
        except OSError:
            pass
    return found


class OnTheScreen(DesktopTest):
    """What a person sees: the page's own colour in the window within a few seconds of each load,
    read from the X server's pixels (a widget that says it is visible may still show nothing)."""

    def assert_shows(self, colour, program, after):
        self.assertTrue(self.desktop.wait_for_colour(colour, 5),
                        "%s: the window's centre shows %s, not the page's %s\n%s" % (
                            after, self.desktop.screen().window_centre(), colour, "\n".join(program.lines()[-30:])))

    def loads_of(self, program, url):
        return sum(1 for l in program.lines() if l.endswith("LOAD STOP: " + url))

    def test_the_page_shows_after_its_first_load_a_navigation_and_renderer_restarts(self):
        program = self.desktop.start()
        self.assertTrue(wait_until(lambda: self.desktop.reports("loadedAt"), 60), "\n".join(program.lines()))
        self.assert_shows(PAGE_COLOUR, program, "first load")
        # A second document, of another colour, handed over by a later start.
        self.assertEqual(self.desktop.run("korvelmeet://room/2?bg=1565c0").returncode, 0)
        program.wait_for_line("LOAD STOP: " + BLUE_ROOM, 30)
        self.assert_shows(BLUE, program, "second navigation")
        # The renderer dies: the page is reloaded at once and shown again.
        for renderer in renderers_of(program.process.pid):
            os.kill(renderer, signal.SIGKILL)
        self.assertTrue(wait_until(lambda: self.loads_of(program, BLUE_ROOM) == 2, 30), "\n".join(program.lines()))
        self.assert_shows(BLUE, program, "renderer restart")
        # Again within a minute: the overlay covers the window while the reload waits, then the page shows.
        for renderer in renderers_of(program.process.pid):
            os.kill(renderer, signal.SIGKILL)
        self.assertTrue(wait_until(self.desktop.overlay_shown, 10), "no overlay while the reload waits")
        self.assertFalse(self.desktop.window_shows(BLUE))
        self.assertTrue(wait_until(lambda: self.loads_of(program, BLUE_ROOM) == 3, 30), "\n".join(program.lines()))
        self.assert_shows(BLUE, program, "second renderer restart")

    def test_the_page_shows_under_a_window_manager_with_either_renderer(self):
        self.desktop.start_window_manager()
        # Without a GPU (this desktop's engine runs with --disable-gpu) Qt Quick draws in software
        # and no OpenGL driver is loaded; QT_QUICK_BACKEND=rhi keeps its OpenGL composition, as on a
        # machine with a GPU.
        for backend, line in ((None, "Pages drawn by Qt Quick's software renderer: "
                                     "the engine draws without a GPU (--disable-gpu); OpenGL is not loaded"),
                              ("rhi", "Pages drawn with Qt Quick's default renderer: "
                                      "Qt Quick's back end is set by QT_QUICK_BACKEND=rhi")):
            env = dict(self.desktop.env)
            if backend:
                env["QT_QUICK_BACKEND"] = backend
            loads = len(self.desktop.reports("loadedAt"))
            program = self.desktop.start(env=env)
            self.assertTrue(wait_until(lambda: len(self.desktop.reports("loadedAt")) > loads, 60),
                            "\n".join(program.lines()))
            self.assert_shows(PAGE_COLOUR, program, "first load under openbox, QT_QUICK_BACKEND=%s" % backend)
            self.assertTrue(program.has_line(line), "\n".join(program.lines()[:20]))
            driver = gl_drivers_of(program.process.pid)
            if backend:
                self.assertTrue(driver, "Qt Quick's OpenGL composition without a GL driver")
            else:
                self.assertEqual(driver, [], "a GL driver loaded for pages drawn in software")
                # Quietly: the expected notices of Qt and the engine are not logged ...
                self.assertEqual(opengl_notices(program.lines()), [], "\n".join(program.lines()[:20]))
                # ... and the setting is the program's own: what it starts later does not inherit it.
                renderers = renderers_of(program.process.pid)
                self.assertTrue(renderers)
                for renderer in renderers:
                    with open("/proc/%d/environ" % renderer, "rb") as environ:
                        self.assertNotIn(b"QT_XCB_GL_INTEGRATION", environ.read())
            self.assertEqual(program.stop(), 0)
            self.assertTrue(wait_until(lambda: not self.desktop.window_shows(PAGE_COLOUR), 10))

    def test_the_overlay_shows_while_a_slow_first_load_is_held(self):
        self.desktop.hold_start_page()
        try:
            program = self.desktop.start()
            program.wait_for_line("LOAD START: " + START, 60)
            self.assertTrue(wait_until(self.desktop.overlay_shown, 20), "no overlay while the first load is held")
            time.sleep(1)  # held a second longer: the scenario
            self.assertTrue(self.desktop.overlay_shown(), "the overlay went while the load was held")
            self.assertFalse(self.desktop.window_shows(PAGE_COLOUR))
        finally:
            self.desktop.release_start_page()
        self.assertTrue(wait_until(lambda: self.desktop.reports("loadedAt"), 30), "\n".join(program.lines()))
        self.assert_shows(PAGE_COLOUR, program, "the held load ended")


class HandOver(DesktopTest):
    def test_a_second_start_hands_its_link_over_and_returns_at_once(self):
        first = self.start_ready()
        began = time.monotonic()
        second = self.desktop.run("korvelmeet://room/42?x=1#top")
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertLess(time.monotonic() - began, 5)
        first.wait_for_line("LOAD START: https://meet.korvel.ru/room/42?x=1#top")
        self.assertTrue(wait_until(lambda: "/room/42?x=1" in self.desktop.requests()))

    def test_a_link_given_at_the_first_start_is_loaded(self):
        program = self.desktop.start("korvelmeet://room/7")
        program.wait_for_line("Deep link (custom scheme): korvelmeet://room/7")
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/room/7", 60)

    def test_many_hand_overs_arrive_in_their_order(self):
        program = self.start_ready()
        path = self.desktop.socket_path()
        for i in range(200):
            self.assertEqual(send_raw(path, hand_over_frame(["korvelmeet://seq/%d" % i])), b"\x06")
        program.wait_for_line("macOS deep link получен: korvelmeet://seq/199", 60)
        host = [l.split("Deep link (custom scheme): ")[1] for l in program.lines()
                if "Deep link (custom scheme): korvelmeet://seq/" in l]
        ui = [l.split("macOS deep link получен: ")[1] for l in program.lines()
              if l.startswith("macOS deep link получен: korvelmeet://seq/")]
        expected = ["korvelmeet://seq/%d" % i for i in range(200)]
        self.assertEqual(host, expected)
        self.assertEqual(ui, expected)

    def test_bad_messages_are_dropped_and_the_instance_keeps_working(self):
        program = self.start_ready()
        path = self.desktop.socket_path()
        good = hand_over_frame(["korvelmeet://room/after"])
        bad = [b"garbage that is no frame",
               b"KMHO\x01" + (10 ** 6).to_bytes(4, "big") + b"x" * 100,
               hand_over_frame(["korvelmeet://room/v2"], version=2),
               good[:-3] + b"\xff\xff\xff"]
        for frame in bad:
            self.assertEqual(send_raw(path, frame), b"")
        self.assertTrue(wait_until(lambda: sum("Dropped a hand-over" in l for l in program.lines()) == 4),
                        "\n".join(program.lines()))
        self.assertEqual(send_raw(path, good), b"\x06")
        program.wait_for_line("LOAD START: https://meet.korvel.ru/room/after")
        self.assertFalse(any("room/v2" in l for l in program.lines()))
        self.assertIsNone(program.process.poll())

    def test_a_start_after_a_crash_runs_normally(self):
        first = self.start_ready()
        first.stop(signal.SIGKILL)
        second = self.start_ready("korvelmeet://room/after-crash")
        second.wait_for_line("LOAD START: https://meet.korvel.ru/room/after-crash")
        self.assertEqual(self.desktop.run("korvelmeet://room/handed").returncode, 0)
        second.wait_for_line("LOAD START: https://meet.korvel.ru/room/handed")

    def test_toggle_mic_needs_a_running_instance(self):
        result = self.desktop.run("--toggle-mic")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"not running", result.stderr)


class CommandLine(unittest.TestCase):
    def test_help_and_version(self):
        help_text = subprocess.run([PROGRAM, "--help"], capture_output=True, timeout=10)
        self.assertEqual(help_text.returncode, 0)
        self.assertTrue(help_text.stdout.startswith(b"Usage: korvel-meet"))
        # Each option's text stays under the option (the second line of one is no part of the next).
        lines = help_text.stdout.decode().splitlines()
        toggle = next(i for i, line in enumerate(lines) if line.strip().startswith("--toggle-mic"))
        self.assertIn("and exit", lines[toggle + 1])
        self.assertTrue(lines[toggle + 2].strip().startswith("--verbose"), lines)
        version = subprocess.run([PROGRAM, "--version"], capture_output=True, timeout=10)
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout.decode(), r"^korvel-meet \d+\.\d+\.\d+\n$")
        wrong = subprocess.run([PROGRAM, "--no-such-option"], capture_output=True, timeout=10)
        self.assertEqual(wrong.returncode, 2)


class Installed(DesktopTest):
    def test_xdg_open_of_a_custom_link_reaches_the_running_program(self):
        prefix = os.path.join(self.desktop.home, "prefix")
        subprocess.check_call(["cmake", "--install", BUILD_DIR, "--prefix", prefix], stdout=subprocess.DEVNULL)
        env = self.desktop.env
        # Not on PATH: the desktop file names the program by its full path.
        env["XDG_DATA_DIRS"] = os.path.join(prefix, "share") + os.pathsep + "/usr/local/share:/usr/share"
        subprocess.check_call(["update-desktop-database", os.path.join(prefix, "share/applications")])
        subprocess.check_call(["xdg-mime", "default", "ru.korvel.meet.desktop", "x-scheme-handler/korvelmeet"],
                              env=env)
        installed = os.path.join(prefix, "bin", "korvel-meet")
        program = self.desktop.start(program=installed)
        program.wait_for_line("WebView Console: Media permissions script injected", 60)
        subprocess.check_call(["xdg-open", "korvelmeet://room/42"], env=env, timeout=30)
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/room/42", 30)


class Microphone(DesktopTest):
    def toggles(self):
        return [r["value"] for r in self.desktop.reports("toggleAudioFromApp")]

    def test_chord_menu_and_command_toggle_the_page_and_the_tray_follows(self):
        self.desktop.start_tray()
        program = self.start_ready()
        self.assertTrue(wait_until(lambda: self.desktop.red_pixels_in_tray() > 20, 10), "muted at start")
        # The chord, pressed on the desktop.
        self.desktop.xdotool("keydown", "Control_L")
        self.desktop.xdotool("keydown", "Shift_L")
        self.desktop.xdotool("keyup", "Shift_L")
        self.desktop.xdotool("keyup", "Control_L")
        self.assertTrue(wait_until(lambda: self.toggles() == [False]), "\n".join(program.lines()))
        # The page reported "unmuted": the red icon goes.
        self.assertTrue(wait_until(lambda: self.desktop.red_pixels_in_tray() == 0, 10))
        # The command line's toggle does the same as the chord.
        self.assertEqual(self.desktop.run("--toggle-mic").returncode, 0)
        self.assertTrue(wait_until(lambda: self.toggles() == [False, True]))
        self.assertTrue(wait_until(lambda: self.desktop.red_pixels_in_tray() > 20, 10))
        # A click on the tray item opens its menu; its first item toggles the microphone.
        self.desktop.xdotool("mousemove", "1590", "16", "click", "1")
        time.sleep(0.5)
        self.desktop.xdotool("key", "Down", "Return")
        self.assertTrue(wait_until(lambda: self.toggles() == [False, True, False]), "\n".join(program.lines()))
        self.assertTrue(wait_until(lambda: self.desktop.red_pixels_in_tray() == 0, 10))


class ScreenAwake(DesktopTest):
    CALL = ("INHIBIT", "Идёт звонок")

    def chord(self):
        for action, key in (("keydown", "Control_L"), ("keydown", "Shift_L"), ("keyup", "Shift_L"),
                            ("keyup", "Control_L")):
            self.desktop.xdotool(action, key)

    def test_an_open_microphone_or_the_pages_sound_keeps_the_screen_awake(self):
        self.desktop.start_screen_saver()
        program = self.start_ready()
        # The microphone opened with the chord: the page reports it, the screen is kept awake.
        self.chord()
        self.assertTrue(wait_until(lambda: self.desktop.inhibitions() == [self.CALL], 15), "\n".join(program.lines()))
        program.wait_for_line("Keeping the screen awake: the meeting plays sound or its microphone is open", 10)
        # Closed again: released, once.
        self.chord()
        self.assertTrue(wait_until(lambda: self.desktop.inhibitions() == [self.CALL, ("UNINHIBIT", None)], 15))
        program.wait_for_line("The screen may sleep again: the meeting is quiet and its microphone closed", 10)
        # The page plays a tone: held while it sounds, released a little after it ends.
        self.assertEqual(self.desktop.run("korvelmeet://meet.korvel.ru/?click=beep").returncode, 0)
        self.assertTrue(wait_until(lambda: len(self.desktop.inhibitions()) == 3, 20), "\n".join(program.lines()))
        self.assertEqual(self.desktop.inhibitions()[2], self.CALL)
        self.assertTrue(wait_until(lambda: self.desktop.reports("beepEnded"), 20))
        self.assertTrue(wait_until(lambda: len(self.desktop.inhibitions()) == 4, 20), "\n".join(program.lines()))
        self.assertEqual(self.desktop.inhibitions()[3], ("UNINHIBIT", None))


class LockMute(DesktopTest):
    """Lock and sleep turn an open microphone off, against a stand-in logind on a private system bus
    and dunst as the notification server."""
    LOCK_LINE = "Microphone turned off: the screen was locked"

    def setUp(self):
        super().setUp()
        self.desktop.start_notification_server()
        self.desktop.start_logind()

    def toggles(self):
        return [r["value"] for r in self.desktop.reports("toggleAudioFromApp")]

    def chord(self):
        for action, key in (("keydown", "Control_L"), ("keydown", "Shift_L"), ("keyup", "Shift_L"),
                            ("keyup", "Control_L")):
            self.desktop.xdotool(action, key)

    def open_microphone(self, program, before):
        self.chord()
        self.assertTrue(wait_until(lambda: self.toggles() == before + [False], 15), "\n".join(program.lines()))

    def test_a_lock_with_the_microphone_open_turns_it_off_and_says_so_on_return(self):
        program = self.start_ready()
        self.open_microphone(program, [])
        self.desktop.logind("Lock")
        self.assertTrue(wait_until(lambda: self.toggles() == [False, True], 15), "\n".join(program.lines()))
        self.desktop.logind("SetLockedHint", "true")  # the same lock, told again
        self.desktop.logind("Unlock")
        self.assertTrue(wait_until(lambda: self.desktop.shown_notifications(), 30), "\n".join(program.lines()))
        self.assertEqual(self.desktop.shown_notifications(),
                         [("Korvel Meet", "Микрофон выключен", "Экран был заблокирован во время встречи.")])
        self.assertEqual(sum(1 for l in program.lines() if self.LOCK_LINE in l), 1)
        self.assertEqual(self.toggles(), [False, True], "toggled once, never opened")

    def test_a_lock_with_the_microphone_closed_or_the_preference_off_changes_nothing(self):
        program = self.start_ready()
        self.desktop.logind("Lock")
        self.desktop.logind("Unlock")
        # Turned off in the preferences, with the microphone open.
        folder = os.path.join(self.desktop.env["XDG_CONFIG_HOME"], "korvel-meet")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "preferences.ini"), "a") as f:
            f.write("[General]\nmuteMicrophoneOnLock=false\n")
        self.open_microphone(program, [])
        self.desktop.logind("Lock")
        self.desktop.logind("Unlock")
        # The chord after it: had the lock toggled, its toggle would have come first.
        self.chord()
        self.assertTrue(wait_until(lambda: len(self.toggles()) >= 2, 15), "\n".join(program.lines()))
        self.assertEqual(self.toggles(), [False, True])
        self.assertFalse(any(self.LOCK_LINE in l for l in program.lines()))
        self.assertEqual(self.desktop.shown_notifications(), [])

    def test_sleep_waits_for_the_page_to_close_the_microphone(self):
        program = self.start_ready()
        self.assertTrue(wait_until(lambda: "INHIBIT sleep delay Korvel Meet" in self.desktop.logind_lines, 15))
        self.open_microphone(program, [])
        self.desktop.logind("Sleep", "true")
        self.assertTrue(wait_until(lambda: "RELEASED sleep" in self.desktop.logind_lines, 15),
                        "\n".join(program.lines() + self.desktop.logind_lines))
        # Let go once the page had closed the microphone.
        self.assertTrue(wait_until(lambda: self.toggles() == [False, True], 10))
        program.wait_for_line("Microphone turned off: the computer is going to sleep", 10)
        self.desktop.logind("Sleep", "false")
        self.assertTrue(wait_until(lambda: self.desktop.shown_notifications(), 30), "\n".join(program.lines()))
        self.assertEqual(self.desktop.shown_notifications(),
                         [("Korvel Meet", "Микрофон выключен", "Компьютер уходил в сон во время встречи.")])
        # Awake again, the next sleep has its lock.
        self.assertTrue(wait_until(lambda: self.desktop.logind_lines.count("INHIBIT sleep delay Korvel Meet") == 2, 15))


class NetworkReturn(DesktopTest):
    def test_a_first_load_that_failed_for_the_network_loads_again_after_a_wake(self):
        self.desktop.start_logind()
        self.desktop.reset_start_page()
        program = self.desktop.start()
        program.wait_for_line("LOAD ERROR: -101 net::ERR_CONNECTION_RESET", 60)
        self.assertTrue(wait_until(self.desktop.overlay_shown, 20), "no overlay after the failed load")
        self.desktop.reset_start_page(False)
        # The machine sleeps and wakes (logind's PrepareForSleep): the page loads again, once.
        self.desktop.logind("Sleep", "true")
        self.desktop.logind("Sleep", "false")
        program.wait_for_line("The network is back: loading again https://meet.korvel.ru/", 30)
        self.assertTrue(wait_until(lambda: self.desktop.reports("loadedAt"), 60), "\n".join(program.lines()))
        self.assertTrue(self.desktop.wait_for_colour(PAGE_COLOUR, 10), "the page is not on the screen")
        self.assertEqual(sum(1 for l in program.lines() if l.startswith("The network is back")), 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
