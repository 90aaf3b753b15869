"""A person who uses a screen reader: the program's window, its page and its
loading overlay read over AT-SPI as Orca reads them, with the accessibility
bus started by its launcher and the screen reader on, and the keyboard
alone moving through the page."""
import json
import unittest

from harness import BUTTON_ROLES, Desktop, accessible_nodes as nodes, find_accessible as find, wait_until

APPLICATION_NAMES = ("korvel-meet", "Korvel Meet")
PAGE_TITLE = "Korvel test web application"


class ScreenReader(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.desktop.start_window_manager()
        self.desktop.start_accessibility()

    def tearDown(self):
        self.desktop.close()

    def tree(self):
        for name in APPLICATION_NAMES:
            found = self.desktop.accessible_tree(name)
            if found:
                return found
        return None

    def read_until(self, condition, timeout=30):
        """The program's tree once `condition` holds for it (or the last one read, for the message)."""
        last = [None]

        def attempt():
            last[0] = self.tree()
            return condition(last[0])
        if not wait_until(attempt, timeout, 0.5):
            self.fail("not read in time; the tree:\n" + json.dumps(last[0], ensure_ascii=False, indent=1)[:20000])
        return last[0]

    def start_loaded(self):
        program = self.desktop.start()
        program.wait_for_line("WebView Console: Media permissions script injected", 60)
        return program

    def test_the_window_is_a_frame_and_the_page_a_document_with_its_heading_and_links(self):
        self.start_loaded()
        tree = self.read_until(lambda t: find(t, "link", "a foreign link"))
        frame = find(tree, "frame")
        self.assertEqual(frame["name"], "Korvel Meet")
        document = find(frame, "document web")
        self.assertIsNotNone(document)
        self.assertEqual(document["name"], PAGE_TITLE)
        self.assertIsNotNone(find(document, "heading", PAGE_TITLE))
        links = [n["name"] for n in nodes(document) if n["role"] == "link"]
        for name in ("a foreign link", "a new-window link", "an attachment"):
            self.assertIn(name, links)
        self.assertIsNotNone(find(document, BUTTON_ROLES, "save a file the page made"))

    def test_tab_from_the_window_moves_the_focus_to_the_pages_first_link(self):
        self.start_loaded()
        self.read_until(lambda t: find(t, "link", "a foreign link"))
        heard = self.desktop.listen_for_accessibility_events("object:state-changed:focused", 30)
        self.desktop.activate(self.desktop.main_window())
        first_link = lambda: any(e == {"role": "link", "name": "a foreign link"} for e in heard)
        for _ in range(3):  # the window, then the page's document, may take the first presses
            self.desktop.xdotool("key", "Tab")
            if wait_until(first_link, 5):
                break
        self.assertTrue(first_link(), heard)

    def test_the_loading_overlay_is_a_progress_bar_with_its_value_and_text(self):
        self.desktop.hold_start_page()
        try:
            program = self.desktop.start()
            program.wait_for_line("LOAD START: https://meet.korvel.ru/", 60)
            tree = self.read_until(lambda t: find(t, "progress bar"))
            bar = find(tree, "progress bar")
            self.assertTrue(bar["name"].startswith("Загрузка... "), bar)
            # The keyboard is on the overlay while it covers the page: a screen reader is there too.
            self.desktop.activate(self.desktop.main_window())
            self.read_until(lambda t: (find(t, "progress bar") or {}).get("focused"))
            self.assertEqual(bar["name"], "Загрузка... %d%%" % int(bar["value"]), bar)
            moved = self.desktop.listen_for_accessibility_events("object:property-change:accessible-value", 60)
        finally:
            self.desktop.release_start_page()
        program.wait_for_line("WebView Console: Media permissions script injected", 60)
        # The value moved as the load went on, and a screen reader heard it move up to the end.
        self.assertTrue(wait_until(lambda: any(e["role"] == "progress bar" and e.get("value") == 100 for e in moved), 20),
                        moved)

    def test_a_notice_is_an_alert_read_out_as_it_appears(self):
        heard = self.desktop.listen_for_accessibility_events("object:state-changed:showing", 90)
        program = self.desktop.start("korvelmeet://meet.korvel.ru/?click=attachment")
        saved = lambda: [e for e in heard if e["role"] == "alert" and e["name"].startswith("Файл сохранён")]
        self.assertTrue(wait_until(saved, 60), "\n".join(program.lines()) + "\n" + str(heard))
        tree = self.read_until(lambda t: find(t, "alert"))
        self.assertIsNotNone(find(find(tree, "alert"), BUTTON_ROLES, "Показать в папке"), tree)
        # The keyboard alone reaches its button: Tab through the page's links and buttons, then out to it.
        focused = self.desktop.listen_for_accessibility_events("object:state-changed:focused", 90)
        self.desktop.activate(self.desktop.main_window())
        on_button = lambda: any(e["role"] in BUTTON_ROLES and e["name"] == "Показать в папке" for e in focused)
        for _ in range(40):
            self.desktop.xdotool("key", "Tab")
            if wait_until(on_button, 0.3, 0.05):
                break
        self.assertTrue(on_button(), focused)


if __name__ == "__main__":
    unittest.main(verbosity=2)
