"""End to end: a page that asks to show the screen, with the real program, engine and page under
X11 (openbox, a tray host, dunst). Nothing is captured before the person answers; what is shown
carries the screen's real pixels; while it runs the tray is marked and a notification says so; the
tray's item ends it and the page hears "ended"."""
import re
import subprocess
import time
import unittest

from harness import Desktop, wait_until

ROOT_COLOUR = "12ab34"  # painted on the root window: nothing else on the screen has it
WINDOW_COLOUR = "d02090"
SHARE = "korvelmeet://meet.korvel.ru/share.html?share=1&colour=" + ROOT_COLOUR
ASKED = "Screen sharing asked by the page: waiting for the person's choice"
MARK = (0xAF, 0x52, 0xDE)


def qt_version():
    out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6webenginecore6"], capture_output=True,
                         text=True).stdout
    if not out:
        out = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6webenginecore6t64"], capture_output=True,
                             text=True).stdout
    return tuple(int(n) for n in re.findall(r"\d+", out)[:2])


class ScreenSharing(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.desktop.start_window_manager()
        self.desktop.start_tray()
        self.desktop.start_notification_server()
        subprocess.check_call(["xsetroot", "-solid", "#" + ROOT_COLOUR], env=self.desktop.env)

    def tearDown(self):
        self.desktop.close()

    def reports(self, kind):
        return [r["value"] for r in self.desktop.reports(kind)]

    def ask(self, link=SHARE):
        program = self.desktop.start(link)
        program.wait_for_line(ASKED, 90)
        window = self.desktop.main_window()
        self.desktop.activate(window)
        return program

    def key(self, *keys):
        self.desktop.xdotool("key", "--clearmodifiers", *keys)

    def share_notifications(self):
        return [n for n in self.desktop.shown_notifications() if n[1] == "Экран показывается"]

    def test_nothing_is_captured_before_the_answer_and_escape_refuses(self):
        program = self.ask()
        time.sleep(2)
        self.assertEqual(self.reports("shareGot") + self.reports("shareFailed"), [],
                         "the page got an answer before the person gave one")
        self.assertEqual(self.desktop.tray_pixels(MARK), 0)
        self.key("Escape")
        self.assertTrue(wait_until(lambda: self.reports("shareFailed"), 15), "\n".join(program.lines()))
        self.assertEqual(self.reports("shareFailed")[0]["name"], "NotAllowedError")
        self.assertTrue(program.has_line("Screen sharing: the person refused"))
        self.assertEqual(self.reports("shareGot"), [])
        self.assertEqual(self.share_notifications(), [])

    def test_the_screen_is_shown_marked_and_stopped_from_the_tray(self):
        program = self.ask()
        if qt_version() >= (6, 7):
            # The engine offers each screen and window: the first row is the screen.
            self.key("Home")
        self.key("Return")
        self.assertTrue(wait_until(lambda: self.reports("shareGot"), 30), "\n".join(program.lines()))
        got = self.reports("shareGot")[0]
        self.assertTrue(got["label"].startswith("screen:"), got)
        self.assertGreater(got["colour"], 0.05, got)
        # Marked on the tray, with the microphone's red still there beside the mark.
        self.assertTrue(wait_until(lambda: self.desktop.tray_pixels(MARK) > 20, 10), "\n".join(program.lines()))
        self.assertGreater(self.desktop.red_pixels_in_tray(), 10)
        self.assertTrue(wait_until(lambda: self.share_notifications(), 10), "\n".join(program.lines()))
        self.assertEqual(self.desktop.displayed_notifications(), 1)
        # The tray's menu: its first item stops the showing; the page hears "ended".
        self.desktop.xdotool("mousemove", "1590", "16", "click", "1")
        time.sleep(0.5)
        self.key("Down", "Return")
        self.assertTrue(wait_until(lambda: self.reports("shareEnded"), 15), "\n".join(program.lines()))
        self.assertEqual(self.reports("shareEnded"), ["ended"])
        self.assertTrue(wait_until(lambda: self.desktop.tray_pixels(MARK) == 0, 10), "the mark stayed")
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 0, 10), "the notification stayed")
        self.assertTrue(program.has_line("Screen sharing ended"))
        self.assertGreater(self.desktop.red_pixels_in_tray(), 10)

    def test_a_page_that_stops_by_itself_takes_the_mark_away(self):
        program = self.ask(SHARE + "&stopAfter=3000")
        if qt_version() >= (6, 7):
            self.key("Home")
        self.key("Return")
        self.assertTrue(wait_until(lambda: self.reports("shareGot"), 30), "\n".join(program.lines()))
        self.assertTrue(wait_until(lambda: self.desktop.tray_pixels(MARK) > 20, 10), "\n".join(program.lines()))
        self.assertTrue(wait_until(lambda: self.reports("pageStopped"), 15))
        self.assertTrue(wait_until(lambda: self.desktop.tray_pixels(MARK) == 0, 10), "the mark stayed")
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 0, 10))

    def test_one_question_at_a_time(self):
        program = self.ask(SHARE + "&twice=1")
        self.assertTrue(wait_until(lambda: len(self.reports("shareAsked")) == 2, 15), "\n".join(program.lines()))
        time.sleep(2)
        # The second request never opens a second dialog: refused at once, or answered with the first.
        self.assertEqual(sum(1 for l in program.lines() if ASKED in l), 1, "\n".join(program.lines()))
        self.key("Escape")
        # An engine that queues the second request asks it once the first is answered.
        self.assertTrue(wait_until(lambda: self.reports("shareFailed"), 15), "\n".join(program.lines()))
        if wait_until(lambda: sum(1 for l in program.lines() if ASKED in l) == 2, 3):
            self.key("Escape")
        self.assertTrue(wait_until(lambda: len(self.reports("shareFailed")) == 2, 15), "\n".join(program.lines()))
        self.assertEqual([f["name"] for f in self.reports("shareFailed")], ["NotAllowedError"] * 2)
        self.assertEqual(self.reports("shareGot"), [])

    def test_a_page_that_goes_takes_its_question_with_it(self):
        program = self.ask()
        self.desktop.run("korvelmeet://meet.korvel.ru/?next=1")
        program.wait_for_line("Screen sharing: the request went with its page", 30)
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/?next=1", 30)
        self.assertEqual(self.reports("shareGot"), [])
        self.assertEqual(self.desktop.tray_pixels(MARK), 0)

    @unittest.skipUnless(qt_version() >= (6, 7), "this engine offers the whole desktop only")
    def test_a_window_chosen_is_what_is_shown(self):
        window = subprocess.Popen(["xmessage", "-bg", "#" + WINDOW_COLOUR, "-fg", "#" + WINDOW_COLOUR,
                                   "-geometry", "320x200+40+500", "-title", "Zebra", "x"],
                                  env=self.desktop.env)
        self.desktop.procs.append(window)
        time.sleep(1)
        program = self.ask(SHARE.replace(ROOT_COLOUR, WINDOW_COLOUR))
        time.sleep(1)
        # Typing a title's first letters chooses its row, as in any list.
        self.key("Z", "e", "b")
        self.key("Return")
        self.assertTrue(wait_until(lambda: self.reports("shareGot"), 30), "\n".join(program.lines()))
        got = self.reports("shareGot")[0]
        self.assertTrue(got["label"].startswith("window:"), got)
        self.assertGreater(got["colour"], 0.5, got)
        self.assertLess(got["width"], 400, got)


if __name__ == "__main__":
    unittest.main()
