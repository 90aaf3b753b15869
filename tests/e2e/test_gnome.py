"""End to end on Debian's default desktop: a real headless GNOME Shell under
Wayland, with the real program started as a new user would start it (no
platform chosen for it: Qt takes Wayland from the session)."""
import re
import unittest

from gnome_session import BACKGROUND, SCREEN_SIZE, GnomeDesktop, gnome_shell_version
from harness import PAGE_COLOUR, SessionTest, accessible_nodes, wait_until
from screen_pixels import close_to, region_of, title_bar_above

READY = "WebView Console: Media permissions script injected"
NO_TRAY_YET = "No tray host shows the tray item yet: it appears as soon as one starts."
WATCHER = ("--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher")
# GNOME 43 shows a notice at start ("Screen Lock disabled") over the middle of the screen's top.
NOTICE_SPAN = (SCREEN_SIZE[0] // 2 - 300, SCREEN_SIZE[0] // 2 + 300)


NO_GLOBAL_TOGGLE = "Control+Shift toggles the microphone only while the Korvel Meet window has focus"
SHORTCUT_NAME = "Вкл/Выкл микрофон"
# GNOME's accent blue, the "Add" button of the shortcut dialog.
ADWAITA_BLUE = (0x35, 0x84, 0xE4)
GNOME_48 = gnome_shell_version() >= (48, 0)


class Gnome(SessionTest):
    session = GnomeDesktop
    screenshot_prefix = "gnome-%d" % gnome_shell_version()[0]

    def test_the_window_has_a_title_bar_with_its_buttons(self):
        self.start_desktop()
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
        extension = self.start_desktop().appindicator_extension()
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
        ours = "org.kde.StatusNotifierItem-%d-" % program.process.pid
        item = wait_until(lambda: next((i for i in self.watcher_items() if i.startswith(ours)), None), 20)
        self.assertTrue(item, "the item did not register with the new host\n" + "\n".join(program.lines()))
        self.assertEqual(self.desktop.red_pixels_in_top_bar(), 0, "the icon shows the state from before")
        self.click_menu_toggle(item)
        self.assertTrue(wait_until(lambda: self.desktop.red_pixels_in_top_bar() > 20, 20, 0.2),
                        "the icon does not follow the microphone after the host came back")
        self.assertEqual(sum(1 for l in program.lines() if "Tray item not registered" in l), 0)

    def test_a_call_keeps_the_screen_awake_through_the_inhibit_portal(self):
        # This desktop, like a GNOME session without its settings daemon, has no
        # org.freedesktop.ScreenSaver: the real portal and its back end hold it, through the session
        # manager they ask (a stand-in: the test desktop runs no gnome-session).
        session = self.start_desktop(session_manager=True).session_manager_lines
        program = self.desktop.start()
        program.wait_for_line(READY, 90)
        self.assertFalse(self.desktop.gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                                            "--method", "org.freedesktop.DBus.NameHasOwner",
                                            "org.freedesktop.ScreenSaver").strip() == "(true,)")
        self.assertEqual(self.desktop.run("--toggle-mic").returncode, 0)  # the microphone opens
        self.assertTrue(wait_until(lambda: any(l.startswith("INHIBIT ") for l in session), 20),
                        "\n".join(program.lines()))
        cookie, rest = session[0].split(" ", 2)[1:]
        self.assertEqual(rest, "8\tИдёт звонок")  # idle, with the call as the reason
        program.wait_for_line("Keeping the screen awake: the meeting plays sound or its microphone is open", 10)
        self.assertEqual(self.desktop.run("--toggle-mic").returncode, 0)  # closed again: given back
        self.assertTrue(wait_until(lambda: "UNINHIBIT " + cookie in session, 20), "\n".join(session))
        program.wait_for_line("The screen may sleep again: the meeting is quiet and its microphone closed", 10)

    def shortcut_lines(self, program):
        return [l for l in program.lines() if "microphone shortcut" in l or NO_GLOBAL_TOGGLE in l]

    @unittest.skipIf(GNOME_48, "GNOME 48 has a GlobalShortcuts portal")
    def test_gnome_43_has_no_shortcuts_portal_and_one_line_says_how_to_bind_a_key(self):
        program = self.start_desktop().start()
        program.wait_for_line(READY, 90)
        self.assertTrue(wait_until(lambda: len(self.shortcut_lines(program)) == 2, 15), "\n".join(program.lines()))
        self.assertIn("the desktop offers no GlobalShortcuts portal", self.shortcut_lines(program)[0])

    @unittest.skipUnless(GNOME_48, "GNOME's GlobalShortcuts portal came with GNOME 48")
    def test_gnome_asks_the_person_to_add_the_shortcut(self):
        program = self.start_desktop().start()
        program.wait_for_line(READY, 90)

        def dialog_names():
            tree = self.desktop.accessible_tree("gnome-control-center-global-shortcuts-provider")
            return {node["name"] for node in accessible_nodes(tree)} if tree else set()
        names = wait_until(lambda: SHORTCUT_NAME in dialog_names() and dialog_names(), 30, 0.5)
        self.assertTrue(names, "no dialog names the shortcut\n" + "\n".join(program.lines()))
        self.assertIn("Add Keyboard Shortcuts", names)
        self.assertIn("Add", names)
        # On the screen: the dialog with its blue "Add" button.
        blue = sum(1 for row in self.desktop.pixels() for p in row if close_to(p, ADWAITA_BLUE))
        self.assertGreater(blue, 200, "the dialog is not on the screen")
        # The person has not answered yet: nothing is said of the shortcut meanwhile.
        self.assertEqual(self.shortcut_lines(program), [])

    @unittest.skipUnless(GNOME_48, "GNOME's GlobalShortcuts portal came with GNOME 48")
    def test_an_added_shortcut_is_said_once_with_its_trigger_and_toggles_the_microphone(self):
        # The real portal front-end, with a back end that answers as GNOME's does once the person added it.
        self.start_desktop(shortcuts_backend="add")
        program = self.desktop.start()
        program.wait_for_line(READY, 90)
        self.assertTrue(wait_until(lambda: self.shortcut_lines(program), 20), "\n".join(program.lines()))
        self.assertEqual(self.shortcut_lines(program), ["The microphone shortcut is bound by the desktop: Shift+Ctrl+M"])
        # The front-end knew the program by the desktop entry it registered.
        sessions = [l.split() for l in self.desktop.backend_lines if l.startswith("SESSION ")]
        self.assertEqual([s[1] for s in sessions], ["ru.korvel.meet"])
        self.assertIn("BIND toggle-microphone\t" + SHORTCUT_NAME, self.desktop.backend_lines)
        toggles = lambda: len(self.desktop.reports("toggleAudioFromApp"))
        self.desktop.press_shortcut("toggle-microphone")
        self.assertTrue(wait_until(lambda: toggles() == 1, 15), "\n".join(program.lines()))
        self.desktop.press_shortcut("toggle-microphone")
        self.assertTrue(wait_until(lambda: toggles() == 2, 15))

    @unittest.skipUnless(GNOME_48, "GNOME's GlobalShortcuts portal came with GNOME 48")
    def test_a_shortcut_the_person_did_not_add_is_said_once(self):
        self.start_desktop(shortcuts_backend="cancel")
        program = self.desktop.start()
        program.wait_for_line(READY, 90)
        self.assertTrue(wait_until(lambda: len(self.shortcut_lines(program)) == 2, 20), "\n".join(program.lines()))
        self.assertIn("the person did not add it", self.shortcut_lines(program)[0])
        self.assertIn(NO_GLOBAL_TOGGLE, self.shortcut_lines(program)[1])

    def test_gnomes_own_chooser_asks_and_its_own_indicator_stops(self):
        self.start_desktop(pipewire=True)
        program = self.desktop.start("korvelmeet://meet.korvel.ru/share.html?share=1&colour=%02x%02x%02x" % BACKGROUND)
        program.wait_for_line("Screen sharing asked by the page: the desktop's own chooser asks the person", 90)
        # On the screen: GNOME's screen-share dialog with its blue "Share" button; no dialog of the program's.
        blue = wait_until(lambda: sum(1 for row in self.desktop.pixels() for p in row if close_to(p, ADWAITA_BLUE)) > 200,
                          30, 0.5)
        self.assertTrue(blue, "GNOME's chooser is not on the screen\n" + "\n".join(program.lines()))
        self.assertFalse(program.has_line("Screen sharing asked by the page: waiting for the person's choice"))
        # Nobody has chosen: the page has no answer yet.
        self.assertEqual(self.desktop.reports("shareGot") + self.desktop.reports("shareFailed"), [])
        # The person shares the screen (GNOME's "Share", pressed as a screen reader's user does): the
        # page's track carries GNOME's own pixels, its background around the program's window.
        self.assertTrue(self.desktop.press_accessible_button("xdg-desktop-portal-gnome", "Share"))
        self.assertTrue(wait_until(lambda: self.desktop.reports("shareGot") or self.desktop.reports("shareFailed"), 30),
                        "\n".join(program.lines()))
        got = self.desktop.reports("shareGot")[0]["value"]
        self.assertEqual((got["width"], got["height"], got["displaySurface"]), SCREEN_SIZE + ("monitor",), got)
        self.assertGreater(got["colour"], 0.05, got)
        self.assertEqual(len(self.desktop.pipewire_streams_of(program.process.pid)), 1)
        # GNOME's own stop, the indicator in its top bar: the page's track ends, and nothing is left.
        self.assertTrue(self.desktop.click_shell_button("Stop Screen Sharing"), "no stop in GNOME's top bar")
        self.assertTrue(wait_until(lambda: self.desktop.reports("shareEnded"), 15), "\n".join(program.lines()))
        self.assertTrue(any("Screen sharing through the desktop ended: the desktop" in l for l in program.lines()),
                        "\n".join(program.lines()))
        self.assertTrue(wait_until(lambda: not self.desktop.pipewire_streams_of(program.process.pid), 10))


if __name__ == "__main__":
    unittest.main(verbosity=2)
