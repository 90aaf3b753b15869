"""End to end in a Wayland session: weston's headless compositor, the real
program as a native Wayland client."""
import time
import unittest

from harness import Desktop, PAGE_COLOUR, close_to, gl_drivers_of, opengl_notices, wait_until
from screen_pixels import region_of, title_bar_above

READY = "WebView Console: Media permissions script injected"
NO_GLOBAL_TOGGLE = "Control+Shift toggles the microphone only while the Korvel Meet window has focus"
NO_SHARING = "Screen sharing refused: this Wayland session's desktop offers no ScreenCast portal ("
NOTICE_RED = (0xD3, 0x2F, 0x2F)


class Wayland(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.desktop.start_wayland()

    def tearDown(self):
        self.desktop.close()

    def toggles(self):
        return self.desktop.reports("toggleAudioFromApp")

    def test_a_native_client_without_x11_that_takes_hand_overs_and_the_toggle(self):
        program = self.desktop.start()
        program.wait_for_line(READY, 90)
        self.assertEqual(self.desktop.x_clients_of(program.process.pid), 0, "no X11 connection, DISPLAY or not")
        # No portal on this bus: one line says how to bind a key.
        self.assertTrue(wait_until(lambda: any(NO_GLOBAL_TOGGLE in l for l in program.lines()), 15),
                        "\n".join(program.lines()))
        self.assertEqual(sum(1 for l in program.lines() if NO_GLOBAL_TOGGLE in l), 1)
        # A second start hands its link over.
        second = self.desktop.run("korvelmeet://room/7")
        self.assertEqual(second.returncode, 0, second.stderr)
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/room/7", 30)
        program.wait_for_line(READY, 30)
        self.assertEqual(self.desktop.run("--toggle-mic").returncode, 0)
        self.assertTrue(wait_until(lambda: len(self.toggles()) == 1, 15), "\n".join(program.lines()))

    def test_the_page_is_on_the_screen_after_each_load(self):
        # Read from the compositor's own screen (weston-screenshooter), not from a widget's flags.
        program = self.desktop.start()
        self.assertTrue(wait_until(lambda: self.desktop.reports("loadedAt"), 90), "\n".join(program.lines()))
        self.assertTrue(self.desktop.wait_for_colour(PAGE_COLOUR, 10), "the first page is not on the screen")
        # Drawn in software (this desktop's engine runs with --disable-gpu): no GL driver is loaded
        # for it, and what Qt says of the OpenGL it was not given is not logged. Qt 6.4 draws a
        # Wayland window's frame only with its OpenGL integration loaded: the driver stays there, and
        # the line says why.
        for_the_frame = any("OpenGL is loaded for the window's frame" in l for l in program.lines())
        self.assertEqual(bool(gl_drivers_of(program.process.pid)), for_the_frame, "\n".join(program.lines()[:3]))
        self.assertEqual(opengl_notices(program.lines()), [], "\n".join(program.lines()[:20]))
        self.assertEqual(self.desktop.run("korvelmeet://room/2?bg=1565c0").returncode, 0)
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/room/2?bg=1565c0", 30)
        self.assertTrue(self.desktop.wait_for_colour((0x15, 0x65, 0xC0), 10), "the second page is not on the screen")

    def test_the_window_has_a_title_bar_with_its_buttons(self):
        # weston, like GNOME, draws no frame for a Wayland client: Qt draws it, on every Qt release.
        program = self.desktop.start()
        self.assertTrue(wait_until(lambda: region_of(self.desktop.wayland_rows(), PAGE_COLOUR), 90, 0.5),
                        "\n".join(program.lines()))
        rows = self.desktop.wayland_rows()
        background = rows[-1][-1]  # the desktop's, in the bottom right corner
        bar = title_bar_above(rows, region_of(rows, PAGE_COLOUR), background)
        self.assertIsNotNone(bar, "no title bar above the page\n" + "\n".join(program.lines()[:3]))
        self.assertGreater(bar[1], 30, "no buttons at the title bar's right end")

    def test_showing_the_screen_fails_at_once_with_a_line_and_a_notice(self):
        # This desktop's bus has no ScreenCast portal, and the engine's own capture would take the X
        # display beside the compositor (Xwayland's, in a real session: nothing of the Wayland windows).
        program = self.desktop.start("korvelmeet://meet.korvel.ru/share.html?share=1")
        self.assertTrue(wait_until(lambda: self.desktop.reports("shareFailed"), 90), "\n".join(program.lines()))
        failed = self.desktop.reports("shareFailed")[0]["value"]
        self.assertEqual(failed["name"], "NotAllowedError", failed)
        self.assertLess(failed["afterMs"], 3000, failed)
        self.assertEqual(self.desktop.reports("shareGot"), [])
        self.assertTrue(wait_until(lambda: any(NO_SHARING in l for l in program.lines()), 5),
                        "\n".join(program.lines()))
        self.assertEqual(sum(1 for l in program.lines() if NO_SHARING in l), 1)
        self.assertFalse(any("Screen sharing asked by the page" in l for l in program.lines()))
        self.assertFalse(any("it needs an X11 session" in l for l in program.lines()))
        # The notice, read from the compositor's own screen.
        self.assertTrue(wait_until(lambda: sum(close_to(p, NOTICE_RED) for p in self.desktop._wayland_pixels()) > 30,
                                   10), "no notice on the screen")

    def test_the_portal_binds_the_shortcut_and_each_activation_toggles_once(self):
        self.desktop.start_shortcuts_portal()
        program = self.desktop.start()
        program.wait_for_line(READY, 90)
        self.assertTrue(wait_until(lambda: any(l.startswith("BOUND ") for l in self.desktop.portal_lines), 15),
                        "\n".join(program.lines()))
        self.assertIn("BOUND toggle-microphone\tВкл/Выкл микрофон\tCTRL+SHIFT+M", self.desktop.portal_lines)
        self.desktop.press_portal_shortcut("toggle-microphone")
        self.assertTrue(wait_until(lambda: len(self.toggles()) == 1, 15), "\n".join(program.lines()))
        self.desktop.press_portal_shortcut("toggle-microphone")
        self.assertTrue(wait_until(lambda: len(self.toggles()) == 2, 15))
        self.desktop.press_portal_shortcut("another-shortcut")
        # Activations are handled in order: once the next toggle is in, the other shortcut's turn is past.
        self.desktop.press_portal_shortcut("toggle-microphone")
        self.assertTrue(wait_until(lambda: len(self.toggles()) >= 3, 15))
        self.assertEqual(len(self.toggles()), 3, "another shortcut toggled the microphone")
        self.assertFalse(any(NO_GLOBAL_TOGGLE in l for l in program.lines()))
        self.assertEqual([l for l in program.lines() if "microphone shortcut" in l],
                         ["The microphone shortcut is bound by the desktop: CTRL+SHIFT+M"])

    def test_a_portal_answer_that_binds_nothing_is_not_taken_for_a_binding(self):
        # As KDE Plasma 5.27's portal answers a program it cannot name: 0, and no shortcut in the list.
        self.desktop.start_shortcuts_portal("--binds-nothing")
        program = self.desktop.start()
        program.wait_for_line(READY, 90)
        self.assertTrue(wait_until(lambda: any(NO_GLOBAL_TOGGLE in l for l in program.lines()), 15),
                        "\n".join(program.lines()))
        said = [l for l in program.lines() if "microphone shortcut" in l or NO_GLOBAL_TOGGLE in l]
        self.assertEqual(len(said), 2, said)
        self.assertIn("The microphone shortcut was not bound: the portal answered without binding it", said[0])


class WaylandWithServerFrames(unittest.TestCase):
    """sway, a compositor that draws its windows' frames itself (as KWin does)."""
    SWAY_TITLE = (0x28, 0x55, 0x77)  # sway's title bar of the focused window

    def setUp(self):
        self.desktop = Desktop()
        try:
            self.desktop.start_sway()
        except BaseException:
            self.desktop.close()
            raise

    def tearDown(self):
        self.desktop.close()

    def test_the_compositor_draws_the_frame_and_no_opengl_is_loaded_for_one(self):
        program = self.desktop.start()
        self.assertTrue(wait_until(lambda: region_of(self.desktop.sway_rows(), PAGE_COLOUR), 90, 0.5),
                        "\n".join(program.lines()))
        rows = self.desktop.sway_rows()
        left, top, right, _ = region_of(rows, PAGE_COLOUR)
        # Right above the page, sway's own title bar, and no frame of Qt's between them.
        above = [rows[y][x] for y in range(max(0, top - 12), top) for x in range(left + 20, right - 20, 16)]
        self.assertGreater(sum(close_to(p, self.SWAY_TITLE) for p in above), len(above) // 2,
                           "no title bar of sway's right above the page")
        self.assertEqual(gl_drivers_of(program.process.pid), [], "\n".join(program.lines()[:3]))
        self.assertTrue(any(l.endswith("; OpenGL is not loaded") for l in program.lines()), "\n".join(program.lines()[:3]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
