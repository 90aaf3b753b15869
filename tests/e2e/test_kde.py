"""End to end on KDE Plasma under Wayland: a real headless KWin with
plasmashell, kded and the desktop's portals, and the real program started as
a new user would start it (no platform chosen for it: Qt takes Wayland from
the session)."""
import subprocess
import unittest

from harness import PAGE_COLOUR, SessionTest, accessible_nodes, wait_until
from kde_session import KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_M, PLASMA_6, KdeDesktop
from screen_pixels import close_to, region_of

READY = "WebView Console: Media permissions script injected"
COMPONENT = "ru.korvel.meet"
ACTION = [COMPONENT, "toggle-microphone", "Korvel Meet", "Вкл/Выкл микрофон"]
BOUND = "The microphone shortcut is bound by the desktop: Ctrl+Shift+M, in KDE's global shortcut settings"
IN_OWN_WINDOWS = "Control+Shift alone toggles the microphone while the Korvel Meet window has focus"
# Qt's combined key codes: Control+Shift+M, and the Control+Alt+K a person may set instead.
CTRL_SHIFT_M = 0x04000000 | 0x02000000 | 0x4D
CTRL_ALT_K = 0x04000000 | 0x08000000 | 0x4B
KEY_LEFTALT, KEY_K = 56, 37
# The muted microphone's red, and the height of the panel whose tray shows it.
MUTED_RED = (0xFF, 0x3B, 0x30)
PANEL_HEIGHT = 44
KDE_PORTAL = "xdg-desktop-portal-kde"
CHOOSER_FACE = (0xEF, 0xF0, 0xF1)  # Breeze's window face, the chooser's


def red(p):
    return p[0] > 200 and 30 < p[1] < 90 and 20 < p[2] < 90


class Kde(SessionTest):
    session = KdeDesktop
    screenshot_prefix = "plasma-%d" % (6 if PLASMA_6 else 5)

    def shortcut_lines(self, program):
        return [l for l in program.lines() if "microphone shortcut" in l or "Control+Shift" in l and "toggles" in l]

    def toggles(self):
        return len(self.desktop.reports("toggleAudioFromApp"))

    def open_other_window(self):
        """Another program's window, in front with the keyboard's focus."""
        title = "Other %d" % len(self.desktop.procs)
        other = subprocess.Popen(["weston-eventdemo", "--title=" + title, "--log-key"], env=self.desktop.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.desktop.procs.append(other)
        focused = wait_until(lambda: (self.desktop.active_window() or ("",))[0] == title, 20, 0.3)
        self.assertTrue(focused, "the other window has no focus: %r" % (self.desktop.windows(),))

    def wait_bound(self, program):
        self.assertTrue(wait_until(lambda: self.shortcut_lines(program), 30), "\n".join(program.lines()))

    def test_the_shortcut_is_kdes_own_toggles_from_another_window_and_opens_no_window(self):
        program = self.start_desktop().start()
        program.wait_for_line(READY, 90)
        self.wait_bound(program)
        self.assertEqual(self.shortcut_lines(program)[0], BOUND)
        self.assertIn(IN_OWN_WINDOWS, self.shortcut_lines(program)[1])
        # Listed by the desktop's shortcut service, with its name and key, where its settings show it.
        self.assertEqual(self.desktop.shortcuts_of(COMPONENT), [ACTION])
        self.assertEqual(self.desktop.keys_of(COMPONENT, "toggle-microphone"), [[CTRL_SHIFT_M]])
        # No window of the desktop's opened over the program: KWin has none, the page shows whole on the screen.
        self.assertFalse(wait_until(lambda: len(self.desktop.windows_of_programs()) > 1, 5, 0.5),
                         self.desktop.windows())
        if self.desktop.screenshots:
            rows = self.desktop.pixels()
            box = region_of(rows, PAGE_COLOUR)
            self.assertTrue(box, "the page is not on the screen")
            left, top, right, bottom = box
            green = sum(1 for y in range(top, bottom, 4) for x in range(left, right, 4)
                        if close_to(rows[y][x], PAGE_COLOUR))
            total = len(range(top, bottom, 4)) * len(range(left, right, 4))
            self.assertGreater(green / total, 0.7, "something covers the page")

        # Typed in another program's window, the shortcut toggles the page's microphone, each time once.
        self.open_other_window()
        self.desktop.type_keys(KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_M)
        self.assertTrue(wait_until(lambda: self.toggles() == 1, 15), "\n".join(program.lines()))
        self.desktop.type_keys(KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_M)
        self.assertTrue(wait_until(lambda: self.toggles() == 2, 15))
        self.assertFalse(wait_until(lambda: self.toggles() > 2, 2))
        # Ended, the program leaves its key free: the service marks the action absent.
        program.stop()
        self.assertEqual(self.desktop.component_active(COMPONENT), False)

    def test_the_tray_icon_follows_the_microphone_and_the_notification_is_read_out(self):
        self.start_desktop(accessibility=True)
        program = self.desktop.start("korvelmeet://meet.korvel.ru/?click=notify")
        program.wait_for_line(READY, 90)
        def shell_names():
            tree = self.desktop.accessible_tree("plasmashell")
            return {node["name"] for node in accessible_nodes(tree)} if tree else set()
        # The muted microphone, red, in the panel's tray; the toggle from the command line turns it grey.
        # Where KWin takes no screenshot (KWin 6 without a render node): the icon the tray draws.
        if self.desktop.screenshots:
            tray_red = lambda: sum(1 for row in self.desktop.pixels()[-PANEL_HEIGHT:] for p in row if red(p))
        else:
            tray_red = lambda: self.desktop.tray_icon_pixels(MUTED_RED)
        self.assertTrue(wait_until(lambda: tray_red() > 20, 20, 0.5), "no red microphone in the tray")
        self.assertEqual(self.desktop.run("--toggle-mic").returncode, 0)
        self.assertTrue(wait_until(lambda: tray_red() == 0, 20, 0.5), "the tray icon stayed red")
        # The tray's entry and the page's notification, Plasma's popup, as a screen reader reads them.
        self.assertTrue(wait_until(lambda: "Новое сообщение" in shell_names(), 20, 0.5), shell_names())
        self.assertIn("Korvel Meet", shell_names())

    def test_typed_in_the_programs_own_window_it_toggles_once(self):
        program = self.start_desktop().start()
        program.wait_for_line(READY, 90)
        self.wait_bound(program)
        self.assertTrue(wait_until(lambda: (self.desktop.active_window() or ("",))[0] == "Korvel Meet", 20, 0.3))
        # Control+Shift is the chord, and its M the shortcut: one gesture, one toggle.
        self.desktop.type_keys(KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_M)
        self.assertTrue(wait_until(lambda: len(self.desktop.reports("toggledAt")) >= 1, 15), "\n".join(program.lines()))
        self.assertFalse(wait_until(lambda: len(self.desktop.reports("toggledAt")) > 1, 3), self.desktop.reports())

    def test_a_second_start_binds_nothing_twice_and_a_key_the_person_set_is_kept(self):
        program = self.start_desktop(plasmashell=False).start()
        program.wait_for_line(READY, 90)
        self.wait_bound(program)
        # A second start hands its link over and ends: it binds nothing, and leaves the first one's key alone.
        second = self.desktop.run("korvelmeet://meet.korvel.ru/?second=1", timeout=60)
        self.assertEqual(second.returncode, 0, second.stdout.decode() + second.stderr.decode())
        self.assertNotIn("microphone shortcut", second.stdout.decode() + second.stderr.decode())
        self.assertEqual(self.desktop.shortcuts_of(COMPONENT), [ACTION])
        self.assertEqual(self.desktop.component_active(COMPONENT), True)
        self.open_other_window()
        self.desktop.type_keys(KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_M)
        self.assertTrue(wait_until(lambda: self.toggles() == 1, 15), "\n".join(program.lines()))
        # The person gives it another key in the desktop's settings (as they write it to the service).
        self.desktop.global_accel("setForeignShortcutKeys", str(ACTION), "[([%d, 0, 0, 0],)]" % CTRL_ALT_K)
        program.stop()
        # The next start keeps the person's key, and that key toggles.
        program = self.desktop.start()
        program.wait_for_line(READY, 90)
        self.wait_bound(program)
        self.assertEqual(self.shortcut_lines(program)[0],
                         "The microphone shortcut is bound by the desktop: Ctrl+Alt+K, in KDE's global shortcut settings")
        self.assertEqual(self.desktop.shortcuts_of(COMPONENT), [ACTION])
        before = self.toggles()
        self.open_other_window()
        self.desktop.type_keys(KEY_LEFTCTRL, KEY_LEFTALT, KEY_K)
        self.assertTrue(wait_until(lambda: self.toggles() == before + 1, 15), "\n".join(program.lines()))

    def test_on_xwayland_the_shortcut_is_kdes_and_no_x11_monitor_listens(self):
        self.start_desktop(plasmashell=False, xwayland=True)
        program = self.desktop.start(env=dict(self.desktop.env, QT_QPA_PLATFORM="xcb"))
        program.wait_for_line(READY, 90)
        self.wait_bound(program)
        self.assertEqual(self.shortcut_lines(program)[0], BOUND)
        self.assertIn(IN_OWN_WINDOWS, self.shortcut_lines(program)[1])
        self.assertFalse(any("Control+Shift" in l and "layout" in l for l in program.lines()))
        self.open_other_window()
        self.desktop.type_keys(KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_M)
        self.assertTrue(wait_until(lambda: self.toggles() == 1, 15), "\n".join(program.lines()))
        self.assertFalse(wait_until(lambda: self.toggles() > 1, 2))

    @unittest.skipIf(PLASMA_6, "KWin 6 without a render node casts no screen, and KDE's portal then offers no "
                               "ScreenCast (the program's refusal without one is e2e_wayland's)")
    def test_kdes_own_chooser_asks_and_its_failure_to_start_is_the_pages_refusal(self):
        self.start_desktop(accessibility=True, pipewire=True)
        program = self.desktop.start("korvelmeet://meet.korvel.ru/share.html?share=1&colour=202020")
        program.wait_for_line("Screen sharing asked by the page: the desktop's own chooser asks the person", 90)
        # KDE's own chooser, read as a screen reader reads it (and seen, where KWin takes screenshots):
        # the screen to choose; no dialog of the program's, no answer to the page yet.
        screen = wait_until(lambda: self.desktop.accessible_box(KDE_PORTAL, "New Virtual Output", item=True), 30, 0.5)
        self.assertTrue(screen, "KDE's chooser is not there\n" + "\n".join(program.lines()))
        self.assertIn(("Screen Sharing — Portal", "org.freedesktop.impl.portal.desktop.kde"), self.desktop.windows())
        if self.desktop.screenshots:
            self.assertTrue(region_of(self.desktop.pixels(), CHOOSER_FACE), "the chooser is not on the screen")
        self.assertFalse(program.has_line("Screen sharing asked by the page: waiting for the person's choice"))
        self.assertEqual(self.desktop.reports("shareGot") + self.desktop.reports("shareFailed"), [])
        # The person picks the screen and shares it. KDE's portal cannot cast an output of KWin's
        # virtual back end ("Could not find output" in its log) and answers Start with 2: the page
        # is refused, one line names the step, and nothing of the share is left.
        x, y, width, height = screen
        self.desktop.click_in_window("org.freedesktop.impl.portal.desktop.kde", x + width // 2, y + height // 2)

        def shared():
            # "Share" is pressed again until the chooser goes: it is enabled once the pick reached it.
            self.desktop.press_accessible_button(KDE_PORTAL, "Share")
            return not self.desktop.accessible_box(KDE_PORTAL, "New Virtual Output", item=True)
        self.assertTrue(wait_until(shared, 15), "KDE's chooser stayed")
        self.assertTrue(wait_until(lambda: self.desktop.reports("shareGot") or self.desktop.reports("shareFailed"), 30),
                        "\n".join(program.lines()))
        self.assertEqual([r["value"]["name"] for r in self.desktop.reports("shareFailed")], ["NotAllowedError"])
        self.assertTrue(program.has_line("Screen sharing failed at Start: response 2"), "\n".join(program.lines()))
        self.assertEqual(self.desktop.pipewire_streams_of(program.process.pid), [])
        self.assertFalse(program.has_line("Screen sharing through the desktop: the person chose"))

if __name__ == "__main__":
    unittest.main(verbosity=2)
