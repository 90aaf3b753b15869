"""End to end on Debian's default desktop: a real headless GNOME Shell under
Wayland, with the real program started as a new user would start it (no
platform chosen for it: Qt takes Wayland from the session)."""
import os
import re
import unittest

from gnome_session import BACKGROUND, SCREEN_SIZE, GnomeDesktop, gnome_shell_version
from harness import PAGE_COLOUR, wait_until
from screen_pixels import region_of, title_bar_above

READY = "WebView Console: Media permissions script injected"
NO_TRAY_YET = "No tray host shows the tray item yet: it appears as soon as one starts."
WATCHER = ("--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher")
# GNOME 43 shows a notice at start ("Screen Lock disabled") over the middle of the screen's top.
NOTICE_SPAN = (SCREEN_SIZE[0] // 2 - 300, SCREEN_SIZE[0] // 2 + 300)


class Gnome(unittest.TestCase):
    def setUp(self):
        self.desktop = GnomeDesktop()

    def tearDown(self):
        shots = os.environ.get("KORVEL_SCREENSHOT_DIR")
        if shots:
            try:
                self.desktop.screenshot(os.path.join(shots, "gnome-%d-%s.png" % (gnome_shell_version()[0],
                                                                                 self._testMethodName)))
            except Exception:
                pass
        self.desktop.close()

    def test_the_window_has_a_title_bar_with_its_buttons(self):
        program = self.desktop.start()
        page = wait_until(lambda: region_of(self.desktop.pixels(), PAGE_COLOUR), 90, 0.5)
        self.assertTrue(page, "the page is not on the screen\n" + "\n".join(program.lines()))
        rows = self.desktop.pixels()
        page = region_of(rows, PAGE_COLOUR)
        bar = title_bar_above(rows, page, BACKGROUND, skip=(NOTICE_SPAN,))
        self.assertIsNotNone(bar, "no title bar above the page at %r\n%s" % (page, "\n".join(program.lines()[:5])))
        height, marks = bar
        self.assertGreater(marks, 30, "no buttons at the title bar's right end")
        # Qt draws the frame on this desktop (GNOME draws none for Wayland clients); the line says what it costs.
        self.assertTrue(any(l.startswith("Pages drawn by Qt Quick's software renderer") for l in program.lines()))

    def watcher_items(self):
        reply = self.desktop.gdbus(*WATCHER, "--method", "org.freedesktop.DBus.Properties.Get",
                                   "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")
        return re.findall(r"'([^']+)'", reply)

    def click_menu_toggle(self, item):
        """The first menu entry (the microphone's toggle), clicked over dbusmenu as the extension does."""
        service = item.split("/")[0]
        layout = self.desktop.gdbus("--dest", service, "--object-path", "/MenuBar", "--method",
                                    "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []")
        toggle = re.search(r"\((\d+), \{[^}]*'label': <'Вкл/Выкл микрофон", layout).group(1)
        self.desktop.gdbus("--dest", service, "--object-path", "/MenuBar", "--method", "com.canonical.dbusmenu.Event",
                           toggle, "clicked", "<int32 0>", "uint32 0")

    def test_the_tray_icon_comes_with_the_extension_turned_on_later_and_follows_it_off_and_on(self):
        extension = self.desktop.appindicator_extension()
        program = self.desktop.start()
        program.wait_for_line(READY, 90)
        self.assertEqual(sum(1 for l in program.lines() if NO_TRAY_YET in l), 1, "\n".join(program.lines()))
        self.assertEqual(self.desktop.red_pixels_in_top_bar(), 0)
        # Turned on after the program: the muted microphone shows in the top bar.
        self.desktop.set_extension(extension, True)
        self.assertTrue(wait_until(lambda: self.desktop.red_pixels_in_top_bar() > 20, 20, 0.2),
                        "no tray icon after the extension was turned on\n" + "\n".join(program.lines()))
        # Off: the icon goes with the host; the microphone is turned on meanwhile.
        self.desktop.set_extension(extension, False)
        self.assertTrue(wait_until(lambda: self.desktop.red_pixels_in_top_bar() == 0, 20, 0.2))
        toggles = len(self.desktop.reports("toggleAudioFromApp"))
        self.assertEqual(self.desktop.run("--toggle-mic").returncode, 0)
        self.assertTrue(wait_until(lambda: len(self.desktop.reports("toggleAudioFromApp")) > toggles, 15))
        # On again: the item is back in its current state (not the red of muted), with its menu, whose
        # toggle mutes the microphone again and turns the icon red.
        self.desktop.set_extension(extension, True)
        self.assertTrue(wait_until(lambda: any(":" in i or "StatusNotifierItem" in i for i in self.watcher_items()), 20),
                        "the item did not register with the new host\n" + "\n".join(program.lines()))
        self.assertEqual(self.desktop.red_pixels_in_top_bar(), 0, "the icon shows the state from before")
        self.click_menu_toggle(self.watcher_items()[0])
        self.assertTrue(wait_until(lambda: self.desktop.red_pixels_in_top_bar() > 20, 20, 0.2),
                        "the icon does not follow the microphone after the host came back")
        self.assertEqual(sum(1 for l in program.lines() if "Tray item not registered" in l), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
