"""End to end: showing the screen under Wayland, with the real program, engine and page on a real
wlroots compositor (sway), the real ScreenCast portal (xdg-desktop-portal with its wlroots back end)
and PipeWire with WirePlumber. The page's track carries the compositor's own pixels; every way a
share ends (the page's stop, the tray's item, the notification's button, the desktop) ends it with
nothing of it left; a cancelled choice is refused. A desktop without the portal: test_wayland.py."""
import unittest

from harness import Desktop, wait_until

SHARE = "korvelmeet://meet.korvel.ru/share.html?share=1&colour=c0ffee"  # sway's background (SWAY_BACKGROUND)
MARK = (0xAF, 0x52, 0xDE)
SHOWN = "Экран показывается"


class ScreenCastDesktop(unittest.TestCase):
    chooser = "none"

    def setUp(self):
        self.desktop = Desktop()
        try:
            self.desktop.start_status_notifier_watcher()
            self.desktop.start_screen_cast(chooser=self.chooser)
        except BaseException:
            self.desktop.close()
            raise

    def tearDown(self):
        self.desktop.close()

    def reports(self, kind):
        return [r["value"] for r in self.desktop.reports(kind)]

    def share(self, link=SHARE):
        program = self.desktop.start(link)
        self.assertTrue(wait_until(lambda: self.reports("shareGot") or self.reports("shareFailed"), 60),
                        "\n".join(program.lines()))
        self.assertEqual(self.reports("shareFailed"), [], "\n".join(program.lines()))
        return program

    def assert_nothing_left(self, program):
        self.assertTrue(wait_until(lambda: not self.desktop.pipewire_streams_of(program.process.pid), 10),
                        "the program's PipeWire stream stayed")
        self.assertTrue(wait_until(lambda: not self.desktop.screen_cast_sessions(), 10),
                        "the portal session stayed: %s" % self.desktop.screen_cast_sessions())

    def assert_marked(self, program, marked):
        self.assertTrue(wait_until(lambda: (self.desktop.tray_icon_pixels(MARK) > 20) == marked, 15),
                        "the tray's mark is %s\n%s" % ("missing" if marked else "still there", "\n".join(program.lines())))


class Sharing(ScreenCastDesktop):
    def test_the_page_gets_the_screen_and_its_own_stop_ends_the_share(self):
        program = self.share(SHARE + "&stopAfter=4000&measure=1")
        got = self.reports("shareGot")[0]
        # The compositor's background, at the output's size, described as a browser does.
        self.assertGreater(got["colour"], 0.3, got)
        self.assertEqual((got["width"], got["height"], got["videoWidth"], got["videoHeight"]), (1920, 1080, 1920, 1080), got)
        self.assertEqual((got["displaySurface"], got["frameRate"]), ("monitor", 30), got)
        self.assertTrue(got["label"].startswith("screen:"), got)
        self.assertTrue(program.has_line("Screen sharing through the desktop: the person chose a monitor, 1920×1080"))
        # Only the program's own portal chooser (none here) asked: the program showed no dialog of its own.
        self.assertFalse(program.has_line("waiting for the person's choice"))
        self.assertEqual(len(self.desktop.pipewire_streams_of(program.process.pid)), 1)
        self.assertEqual(len(self.desktop.screen_cast_sessions()), 1)
        self.assert_marked(program, True)
        self.assertIn(SHOWN, self.desktop.tray_item_property("ToolTip"))
        # The page's own stop: the share goes, and with it the mark.
        self.assertTrue(wait_until(lambda: self.reports("pageStopped"), 15))
        self.assert_nothing_left(program)
        self.assert_marked(program, False)
        self.assertTrue(program.has_line("Screen sharing through the desktop ended: the page ended its track"))

    def test_a_change_on_the_screen_reaches_the_page_and_leaves_the_rest_as_it_was(self):
        program = self.share(SHARE + "&change=ff00ff")
        self.assertTrue(wait_until(lambda: self.reports("shareChange"), 30), "\n".join(program.lines()))
        change = self.reports("shareChange")[0]
        self.assertTrue(change["appeared"], change)
        self.assertTrue(change["gone"], change)
        self.assertAlmostEqual(change["after"], change["before"], delta=0.02, msg=change)
        # Only what changed was sent: no answer while the square came and went was a whole frame.
        self.assertLess(change["largestFrame"], 1920 * 1080, change)

    def test_the_tray_ends_the_share_and_the_page_hears_ended(self):
        program = self.share()
        self.assert_marked(program, True)
        self.desktop.click_tray_menu("Остановить показ экрана")
        self.assertTrue(wait_until(lambda: self.reports("shareEnded"), 15), "\n".join(program.lines()))
        self.assertEqual(self.reports("shareEnded"), ["ended"])
        self.assert_nothing_left(program)
        self.assert_marked(program, False)

    def test_the_desktop_ending_the_share_ends_the_track(self):
        program = self.share()
        sessions = self.desktop.screen_cast_sessions()
        self.assertEqual(len(sessions), 1, sessions)
        self.desktop.close_screen_cast_from_the_desktop(sessions[0])
        self.assertTrue(wait_until(lambda: self.reports("shareEnded"), 15), "\n".join(program.lines()))
        self.assertTrue(program.has_line("Screen sharing through the desktop ended: the desktop's PipeWire node went"))
        self.assert_nothing_left(program)
        self.assert_marked(program, False)

    def test_the_page_asks_for_less_and_gets_it(self):
        self.share(SHARE + "&limit=1280x1280&rate=10&measure=1")
        got = self.reports("shareGot")[0]
        self.assertEqual((got["width"], got["height"], got["videoWidth"], got["videoHeight"]), (1280, 720, 1280, 720), got)
        self.assertEqual(got["frameRate"], 10, got)
        self.assertGreater(got["colour"], 0.3, got)
        self.assertTrue(wait_until(lambda: self.reports("shareRate"), 10))
        # The screen changes little here; whatever the compositor sends, never more than the page asked for.
        self.assertLessEqual(self.reports("shareRate")[0], 11, self.reports("shareRate"))

    def test_an_x11_client_of_a_wayland_session_shares_through_the_portal_over_its_window(self):
        # The program on X11 (Xvfb standing in for Xwayland) in this Wayland session: the engine's own
        # capture would see X11 windows only; the portal shares the compositor's screen, its chooser
        # placed over the program's window.
        program = self.desktop.start(SHARE, env=dict(self.desktop.env, QT_QPA_PLATFORM="xcb"))
        self.assertTrue(wait_until(lambda: self.reports("shareGot") or self.reports("shareFailed"), 60),
                        "\n".join(program.lines()))
        got = self.reports("shareGot")[0]
        self.assertGreater(got["colour"], 0.9, got)  # sway's screen has no window of the program's on it
        with open(self.desktop.screen_cast_log, errors="replace") as log:
            self.assertRegex(log.read(), r"parent_window: x11:[0-9a-f]+")

    def test_a_still_screen_reaches_a_peer_that_connects_after_its_first_frame(self):
        # The compositor sends a still screen's first frame only; the page's peer connection comes
        # later, as a meeting's far end does.
        program = self.desktop.start("korvelmeet://meet.korvel.ru/share_call.html")
        self.assertTrue(wait_until(lambda: self.reports("sharePlaying") or self.reports("shareFailed"), 60),
                        "\n".join(program.lines()))
        self.assertEqual(self.reports("shareFailed"), [])
        playing = self.reports("sharePlaying")[0]
        self.assertEqual(playing["width"], 1920)
        # Sent as a browser sends a screen: as screen content (the picture kept sharp, the rate given up
        # first), while the page reads the hint it set, none.
        self.assertEqual(playing["contentHint"], "")
        self.assertTrue(wait_until(lambda: any(r["encoder"].get("framesEncoded") for r in self.reports("shareFrames")),
                                   15), self.reports("shareFrames"))
        encoded = [r["encoder"] for r in self.reports("shareFrames") if r["encoder"].get("framesEncoded")]
        self.assertEqual(encoded[-1].get("contentType"), "screenshare", encoded[-1])

    def test_a_page_that_hints_motion_has_its_screen_sent_as_motion(self):
        program = self.desktop.start("korvelmeet://meet.korvel.ru/share_call.html?hint=motion")
        self.assertTrue(wait_until(lambda: self.reports("sharePlaying") or self.reports("shareFailed"), 60),
                        "\n".join(program.lines()))
        self.assertEqual(self.reports("sharePlaying")[0]["contentHint"], "motion")
        self.assertTrue(wait_until(lambda: any(r["encoder"].get("framesEncoded") for r in self.reports("shareFrames")),
                                   15), self.reports("shareFrames"))
        encoded = [r["encoder"] for r in self.reports("shareFrames") if r["encoder"].get("framesEncoded")]
        self.assertNotEqual(encoded[-1].get("contentType"), "screenshare", encoded[-1])

    def test_a_frame_of_another_origin_gets_no_frame(self):
        program = self.share(SHARE + "&foreign=1")
        self.assertTrue(wait_until(lambda: self.reports("stolen"), 20), "\n".join(program.lines()))
        stolen = self.reports("stolen")[0]
        # At most the end's header: no pixels.
        self.assertLessEqual(stolen.get("bytes", 0), 32, stolen)
        self.assertFalse(any("korvel-screen:" in l for l in program.lines()), "a frame address reached the log")
        # The page's own track goes on.
        self.assertEqual(self.reports("shareEnded"), [])


class NotificationButton(ScreenCastDesktop):
    """The resident notification's button, pressed on a stand-in server that sends ActionInvoked as
    a person's press does (dunst offers its actions through a menu program only)."""

    def setUp(self):
        super().setUp()
        self.notifications = self.desktop._start_stand_in("slow_notification_server.py", "0")

    def test_the_notification_button_ends_the_share(self):
        program = self.share()
        self.assertTrue(wait_until(lambda: any(SHOWN in l for l in self.notifications), 15), "\n".join(program.lines()))
        shown = next(l for l in self.notifications if SHOWN in l)
        self.desktop.gdbus("--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                           "--method", "org.freedesktop.Notifications.InvokeForTest", shown.split()[1], "action")
        self.assertTrue(wait_until(lambda: self.reports("shareEnded"), 15), "\n".join(program.lines()))
        self.assert_nothing_left(program)
        self.assert_marked(program, False)


class CancelledChoice(ScreenCastDesktop):
    chooser = "cancel"

    def test_a_chooser_that_answers_nothing_refuses(self):
        program = self.desktop.start(SHARE)
        self.assertTrue(wait_until(lambda: self.reports("shareFailed"), 60), "\n".join(program.lines()))
        self.assertEqual(self.reports("shareFailed")[0]["name"], "NotAllowedError")
        self.assertTrue(any("Screen sharing failed at" in l or "cancelled the desktop's chooser" in l
                            for l in program.lines()), "\n".join(program.lines()))
        self.assertEqual(self.reports("shareGot"), [])
        self.assertTrue(wait_until(lambda: not self.desktop.screen_cast_sessions(), 10))
        self.assertEqual(self.desktop.pipewire_streams_of(program.process.pid), [])


if __name__ == "__main__":
    unittest.main()
