"""End to end: the service out of reach. In a private network namespace
(in_private_network.sh) where the system's resolver answers from /etc/hosts,
the service's name is taken out of it and put back, as a network that goes and
returns; the real program and page, openbox, the accessibility bus."""
import time
import unittest

from harness import PAGE_COLOUR, Desktop, accessible_nodes, wait_until
from screen_pixels import close_to

UNREACHABLE = "Нет связи с сервисом Korvel Meet. Страница откроется сама, как только связь появится."
# A notice bar's background (app/widgets/notice.cpp).
NOTICE = (0x32, 0x32, 0x36)
HOSTS = "/etc/hosts"


class ServiceOutOfReach(unittest.TestCase):
    def setUp(self):
        with open(HOSTS) as f:
            self.hosts = f.read()
        self.addCleanup(self.write_hosts, self.hosts)
        self.desktop = Desktop(port=443)
        self.addCleanup(self.desktop.close)
        self.desktop.start_window_manager()
        self.desktop.start_accessibility()
        self.desktop.start_logind()

    @staticmethod
    def write_hosts(text):
        # Written in place: the namespace's /etc/hosts is a file bound over the machine's.
        with open(HOSTS, "w") as f:
            f.write(text)

    def notice_pixels(self):
        """Pixels of a notice bar near the bottom of the program's window."""
        window = self.desktop.screen().largest_window()
        if not window:
            return 0
        x, y, width, height = window
        return sum(close_to(p, NOTICE) for p in self.desktop.screen().pixels(x + width // 4, y + height - 90,
                                                                              width // 2, 80))

    def alerts(self):
        """The names of the alerts a screen reader finds in the program's window."""
        tree = self.desktop.accessible_tree()
        return [n["name"] for n in accessible_nodes(tree) if n.get("role") == "alert"] if tree else []

    def test_a_notice_says_so_and_goes_when_the_page_opens_by_itself(self):
        self.write_hosts("\n".join(l for l in self.hosts.splitlines() if "meet.korvel.ru" not in l) + "\n")
        program = self.desktop.start()
        # Chromium says the name is not resolved, or, in a namespace with loopback alone, that there is no network.
        self.assertTrue(wait_until(lambda: any(l in ("LOAD ERROR: -105 net::ERR_NAME_NOT_RESOLVED",
                                                     "LOAD ERROR: -106 net::ERR_INTERNET_DISCONNECTED")
                                               for l in program.lines()), 60), "\n".join(program.lines()))
        # Above the overlay, which stays: on the screen, and read out as an alert.
        self.assertTrue(wait_until(lambda: self.notice_pixels() > 5000, 15), "no notice on the screen")
        self.assertTrue(self.desktop.overlay_shown(), "the overlay went")
        self.assertEqual(self.alerts(), [UNREACHABLE])
        # The name resolves again and the network is back (the machine woke): the page opens, the notice goes.
        self.write_hosts(self.hosts)
        self.desktop.logind("Sleep", "true")
        self.desktop.logind("Sleep", "false")
        program.wait_for_line("The network is back: loading again https://meet.korvel.ru/", 30)
        self.assertTrue(wait_until(lambda: self.desktop.reports("loadedAt"), 60), "\n".join(program.lines()))
        self.assertTrue(self.desktop.wait_for_colour(PAGE_COLOUR, 10), "the page is not on the screen")
        self.assertTrue(wait_until(lambda: self.notice_pixels() == 0 and not self.alerts(), 10), self.alerts())

    def test_a_download_and_an_outside_link_say_nothing_of_the_network(self):
        program = self.desktop.start("korvelmeet://meet.korvel.ru/?click=attachment")
        program.wait_for_line("Download saved: report.bin", 60)
        self.desktop.run("korvelmeet://meet.korvel.ru/?click=foreign")
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/?click=foreign", 60)
        self.assertTrue(wait_until(lambda: "https://example.org/outside" in self.desktop.opened_urls(), 30),
                        "\n".join(program.lines()))
        time.sleep(2)
        self.assertNotIn(UNREACHABLE, self.alerts())
        self.assertFalse(any(l.startswith("LOAD ERROR") and "-3 " not in l for l in program.lines()),
                         "\n".join(program.lines()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
