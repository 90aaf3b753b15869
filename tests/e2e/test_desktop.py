"""End to end: the page's own notifications on a real notification server
(dunst) and the page's downloads, with the real program."""
import os
import re
import subprocess
import time
import unittest

from harness import Desktop, wait_until

PAGE = "korvelmeet://meet.korvel.ru/?click="
# The blue of the program's icon (host/resources/icons/ru.korvel.meet.svg).
ICON_BLUE = (0x5A, 0x65, 0xEA)


class PageNotifications(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.desktop.start_window_manager()
        self.desktop.start_tray()
        self.desktop.start_notification_server()

    def tearDown(self):
        self.desktop.close()

    def reports(self, kind):
        return [r["value"] for r in self.desktop.reports(kind)]

    def test_shown_replaced_and_clicked(self):
        program = self.desktop.start(PAGE + "notify")
        self.assertTrue(wait_until(lambda: self.desktop.shown_notifications(), 60),
                        "\n".join(program.lines() + [str(r) for r in self.desktop.reports()]))
        self.assertEqual(self.reports("notificationPermission"), ["granted"], "granted from the first load")
        self.assertEqual(self.desktop.shown_notifications(),
                         [("Korvel Meet", "Новое сообщение", "Привет из чата")])
        self.assertTrue(wait_until(lambda: self.reports("notificationShown"), 10))
        # The same tag again: it takes the place of the first.
        self.desktop.run("korvelmeet://meet.korvel.ru/?click=notify-again")
        self.assertTrue(wait_until(lambda: len(self.desktop.shown_notifications()) == 2, 30))
        self.assertEqual(self.desktop.shown_notifications()[1], ("Korvel Meet", "Новое сообщение", "Второе сообщение"))
        # Drawn by dunst with the program's icon, also when the program runs from its build tree (no
        # icon theme has it there; the window has its icon once the first load ended).
        self.assertTrue(wait_until(lambda: self.desktop.notification_pixels(ICON_BLUE) > 100, 15),
                        "the notification shows no icon of the program's")
        # The server took the replacement before it answers this question.
        self.assertEqual(self.desktop.displayed_notifications(), 1)
        # Sent to the background, then the notification is clicked: the window comes forward, the page hears it.
        self.desktop.xdotool("windowminimize", "--sync", self.desktop.main_window())
        self.desktop.invoke_first_notification()
        self.assertTrue(wait_until(lambda: self.reports("notificationClick"), 10), "\n".join(program.lines()))

        def active_window():
            out = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=self.desktop.env,
                                 capture_output=True).stdout.decode().strip()
            return out == "Korvel Meet"
        self.assertTrue(wait_until(active_window, 10), "the window came forward")
        # One tray item: the program's own (the engine's fallback presenter never made one).
        self.assertEqual(self.desktop.tray_items_of_the_program(), 1)

    def test_closed_by_the_desktop_or_by_the_page(self):
        program = self.desktop.start(PAGE + "notify")
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 1, 60), "\n".join(program.lines()))
        # The desktop closes it: the page hears of it.
        subprocess.check_call(["dunstctl", "close"], env=self.desktop.env)
        self.assertTrue(wait_until(lambda: self.reports("notificationClose"), 10), "\n".join(program.lines()))
        # The page closes one (three seconds after showing it): it goes from the desktop.
        self.desktop.run(PAGE + "notify-briefly")
        self.assertTrue(wait_until(lambda: "Ненадолго" in self.reports("notificationShown"), 30))
        self.assertEqual(self.desktop.displayed_notifications(), 1)
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 0, 15), "\n".join(program.lines()))

    def test_the_body_reaches_the_desktop_as_text(self):
        monitor = subprocess.Popen(["dbus-monitor", "--session", "interface='org.freedesktop.Notifications',member='Notify'"],
                                   env=self.desktop.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.desktop.procs.append(monitor)
        program = self.desktop.start(PAGE + "notify-markup")
        self.assertTrue(wait_until(lambda: self.desktop.shown_notifications(), 60), "\n".join(program.lines()))
        time.sleep(0.5)
        monitor.terminate()
        sent = monitor.communicate(timeout=10)[0]
        # dunst reads markup (GetCapabilities lists body-markup): the page's tags arrive escaped.
        self.assertIn("&lt;a href=&quot;https://evil.example/pay&quot;&gt;Invoice&lt;/a&gt; &lt;b&gt;now&lt;/b&gt;", sent)
        self.assertNotIn("<a href", sent)

    def test_a_close_or_a_replacement_before_the_id_is_kept(self):
        program = self.desktop.start(PAGE + "notify-close-at-once")
        self.assertTrue(wait_until(lambda: self.desktop.shown_notifications(), 60), "\n".join(program.lines()))
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 0, 10),
                        "a notification the page closed at once stayed on the desktop")
        self.desktop.run(PAGE + "notify-twice")
        self.assertTrue(wait_until(lambda: len(self.desktop.shown_notifications()) >= 3, 30))
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 1, 10),
                        "two notifications of one tag sent together both stayed")

    def test_a_chatty_page_keeps_at_most_fifty(self):
        program = self.desktop.start(PAGE + "notify-many")
        self.assertTrue(wait_until(lambda: len(self.desktop.shown_notifications()) == 60, 60), "\n".join(program.lines()))
        # dunst here never closes one by itself: the program closed the oldest ten.
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 50, 15),
                        self.desktop.displayed_notifications())
        self.assertTrue(wait_until(lambda: len(self.reports("notificationClose")) == 10, 10))
        self.assertEqual(sorted(self.reports("notificationClose")), sorted("Сообщение %d" % i for i in range(10)))

    def test_ids_of_a_server_that_restarted_are_forgotten(self):
        program = self.desktop.start(PAGE + "notify")
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 1, 60), "\n".join(program.lines()))
        server = [p for p in self.desktop.procs if p.args[0] == "dunst"][0]
        server.terminate()
        server.wait(10)
        self.desktop.start_notification_server()
        # Another program's notification on the new server gets the id ours had on the old one.
        self.desktop.gdbus("--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                           "--method", "org.freedesktop.Notifications.Notify", "other", "0", "", "Другая программа",
                           "её сообщение", "[]", "{}", "0")
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 1, 10))
        # A newer message of our conversation replaces nothing of the other program's.
        self.desktop.run(PAGE + "notify-again")
        self.assertTrue(wait_until(lambda: self.desktop.displayed_notifications() == 2, 20),
                        "the other program's notification was replaced")
        self.assertTrue(wait_until(lambda: "Новое сообщение" in self.reports("notificationClose"), 10),
                        "the page heard that its notification went with the old server")

    def test_a_frame_of_another_origin_shows_nothing(self):
        program = self.desktop.start(PAGE + "nothing")
        program.wait_for_line("WebView Console: Media permissions script injected", 60)
        # An opaque origin inside the service page (a sandboxed frame) asks for a notification.
        self.desktop.run("korvelmeet://meet.korvel.ru/?frame-notify=1")
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/?frame-notify=1", 30)
        self.assertTrue(wait_until(lambda: self.reports("frameNotification"), 15), "\n".join(program.lines()))
        self.assertNotEqual(self.reports("frameNotification"), ["granted"])
        # The page's own notification after it is the first and only one the desktop gets.
        self.desktop.run(PAGE + "notify")
        self.assertTrue(wait_until(lambda: self.desktop.shown_notifications(), 30), "\n".join(program.lines()))
        self.assertEqual(self.desktop.shown_notifications(), [("Korvel Meet", "Новое сообщение", "Привет из чата")])


def red_pixels(pixmap_reply):
    """Pixels of the system red in a StatusNotifierItem IconPixmap (ARGB32, big-endian) as gdbus prints it."""
    data = [int(b, 16) for b in re.findall(r"0x([0-9a-f]{2})", pixmap_reply)]
    return sum(1 for i in range(0, len(data) - 3, 4)
               if data[i] > 128 and data[i + 1] > 200 and data[i + 2] < 100 and data[i + 3] < 100)


class StatusNotifierTray(unittest.TestCase):
    """The tray item over StatusNotifierItem, as desktops with a D-Bus tray host see it."""

    def setUp(self):
        self.desktop = Desktop()
        self.desktop.start_status_notifier_watcher()

    def tearDown(self):
        self.desktop.close()

    def item_property(self, service, path, name):
        return self.desktop.gdbus("--dest", service, "--object-path", path, "--method",
                                  "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name)

    def test_the_item_registers_with_its_title_icon_and_menu(self):
        program = self.desktop.start()
        program.wait_for_line("WebView Console: Media permissions script injected", 60)
        self.assertTrue(wait_until(lambda: self.desktop.status_notifier_items(), 20), "\n".join(program.lines()))
        service, path = self.desktop.status_notifier_items()[0]
        # Its title is the program's name, as a host shows it and a screen reader reads it; the id and the
        # window's class stay the binary's name, which the desktop entry matches.
        self.assertIn("'Korvel Meet'", self.item_property(service, path, "Title"))
        self.assertIn("'korvel-meet'", self.item_property(service, path, "Id"))
        self.assertIn('("korvel-meet" "korvel-meet")', subprocess.run(
            ["xwininfo", "-root", "-tree"], env=self.desktop.env, capture_output=True).stdout.decode())
        # Muted at start: the icon is the red crossed-out microphone, and its tool tip says so in words.
        self.assertGreater(red_pixels(self.item_property(service, path, "IconPixmap")), 10)
        self.assertIn("'Микрофон выключен'", self.item_property(service, path, "ToolTip"))
        # The menu, over com.canonical.dbusmenu.
        menu = re.search(r"objectpath '([^']+)'", self.item_property(service, path, "Menu")).group(1)
        layout = self.desktop.gdbus("--dest", service, "--object-path", menu, "--method",
                                    "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []")
        labels = re.findall(r"'label': <'([^']*)'>", layout)
        self.assertEqual([l for l in labels if l], ["Вкл/Выкл микрофон (Ctrl+Shift)", "Показать окно", "Выход"], layout)
        self.assertEqual(layout.count("'type': <'separator'>"), 2, layout)
        # The host's click on the menu's first entry unmutes: the icon is no longer red, the host was told
        # of a new icon, and the tool tip says so.
        toggle = re.search(r"\((\d+), \{[^}]*'label': <'Вкл/Выкл микрофон", layout).group(1)
        self.desktop.gdbus("--dest", service, "--object-path", menu, "--method", "com.canonical.dbusmenu.Event",
                           toggle, "clicked", "<int32 0>", "uint32 0")
        self.assertTrue(wait_until(lambda: red_pixels(self.item_property(service, path, "IconPixmap")) == 0, 15),
                        "\n".join(program.lines()))
        self.assertTrue(any(l.startswith("NEWICON ") for l in self.desktop.watcher_lines))
        self.assertTrue(wait_until(lambda: "'Микрофон включён'" in self.item_property(service, path, "ToolTip"), 15))

    def test_the_item_comes_back_when_the_panel_restarts(self):
        program = self.desktop.start()
        self.assertTrue(wait_until(lambda: self.desktop.status_notifier_items(), 60), "\n".join(program.lines()))
        first = self.desktop.status_notifier_items()[0]
        # The panel's watcher ends and a new one starts, knowing no items: the program registers again.
        self.desktop.watcher_process.terminate()
        self.desktop.watcher_process.wait(10)
        self.desktop.start_status_notifier_watcher()
        self.assertTrue(wait_until(lambda: self.desktop.status_notifier_items(), 20), "\n".join(program.lines()))
        self.assertEqual(self.desktop.status_notifier_items()[0], first)
        self.assertIn("'Korvel Meet'", self.item_property(*first, "Title"))


def blue_pixels(pixmap_reply):
    """Pixels of the badge's blue in a StatusNotifierItem IconPixmap (ARGB32, big-endian) as gdbus prints it."""
    data = [int(b, 16) for b in re.findall(r"0x([0-9a-f]{2})", pixmap_reply)]
    return sum(1 for i in range(0, len(data) - 3, 4)
               if data[i] > 128 and data[i + 1] < 60 and 100 < data[i + 2] < 170 and data[i + 3] > 220)


class UnreadCount(unittest.TestCase):
    """Page notifications that come while the window is not the active one: a count on the launcher,
    as a dock hears it on the bus, and a badge on the tray item, as a StatusNotifierItem host reads it."""

    APPLICATION = "application://ru.korvel.meet.desktop"

    def setUp(self):
        self.desktop = Desktop()
        self.desktop.start_window_manager()
        self.desktop.start_status_notifier_watcher()
        self.desktop.start_notification_server()
        self.dock = self.desktop.start_launcher_dock()

    def tearDown(self):
        self.desktop.close()

    def updates(self):
        return [l.split()[1:] for l in list(self.dock) if l.startswith("UPDATE")]

    def icon(self, item):
        service, path = item
        return self.desktop.gdbus("--dest", service, "--object-path", path, "--method",
                                  "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "IconPixmap")

    def test_counted_while_away_and_cleared_when_the_window_is_active(self):
        program = self.desktop.start(PAGE + "notify-when-away")
        self.assertTrue(wait_until(lambda: self.desktop.reports("awayArmed"), 60), "\n".join(program.lines()))
        self.assertTrue(wait_until(lambda: self.desktop.status_notifier_items(), 20), "\n".join(program.lines()))
        item = self.desktop.status_notifier_items()[0]
        window = self.desktop.main_window()
        # Seen while the window is the active one: nothing is unread.
        self.assertEqual(self.updates(), [])
        self.assertEqual(blue_pixels(self.icon(item)), 0)
        # Another window takes the focus: the page hears it and sends two notifications.
        other = subprocess.Popen(["xmessage", "-geometry", "400x200+50+50", "another program"],
                                 env=self.desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.kill)
        found = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^xmessage$"],
                                                  env=self.desktop.env, capture_output=True).stdout.split(), 20)
        self.assertTrue(found, "xmessage did not show")
        self.desktop.activate(found[0].decode())
        self.assertTrue(wait_until(lambda: len(self.updates()) == 2, 30),
                        "%s\n%s" % (self.updates(), "\n".join(program.lines())))
        self.assertEqual(self.updates(), [[self.APPLICATION, "x", "1", "true"], [self.APPLICATION, "x", "2", "true"]])
        self.assertEqual(len(self.desktop.shown_notifications()), 2)
        icon = self.icon(item)
        self.assertGreater(blue_pixels(icon), 10, "the badge")
        self.assertGreater(red_pixels(icon), 10, "still the muted microphone")
        # Back to the window: the count goes.
        self.desktop.xdotool("windowactivate", window)
        self.assertTrue(wait_until(lambda: len(self.updates()) == 3, 20), self.updates())
        self.assertEqual(self.updates()[2], [self.APPLICATION, "x", "0", "false"])
        self.assertTrue(wait_until(lambda: blue_pixels(self.icon(item)) == 0, 10))
        self.assertGreater(red_pixels(self.icon(item)), 10)


class Downloads(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.folder = os.path.join(self.desktop.home, "Downloads")

    def tearDown(self):
        self.desktop.close()

    def saved(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []

    def test_attachments_and_page_files_are_saved_under_their_names(self):
        program = self.desktop.start(PAGE + "attachment")
        self.assertTrue(wait_until(lambda: "report.bin" in self.saved(), 60), "\n".join(program.lines()))
        with open(os.path.join(self.folder, "report.bin"), "rb") as f:
            self.assertEqual(f.read(), b"attached bytes")
        program.wait_for_line("Download saved: report.bin")
        # The same name again is numbered; nothing is overwritten.
        self.desktop.run(PAGE + "attachment")
        self.assertTrue(wait_until(lambda: "report (1).bin" in self.saved(), 30), self.saved())
        # A file the page made itself (a blob: save).
        self.desktop.run(PAGE + "blob")
        self.assertTrue(wait_until(lambda: "notes.txt" in self.saved(), 30), "\n".join(program.lines()))
        with open(os.path.join(self.folder, "notes.txt"), "rb") as f:
            self.assertEqual(f.read(), b"made in the page")
        self.assertTrue(wait_until(lambda: self.saved() == ["notes.txt", "report (1).bin", "report.bin"], 10),
                        "a partial file was left: %s" % self.saved())
        # The page stayed usable: the last load that started has ended, and no overlay covers it.
        # (A load replaced while in flight has no end of its own: the one that replaced it ends.)
        lines = program.lines()
        starts = [i for i, l in enumerate(lines) if "LOAD START: " in l]
        ends = [i for i, l in enumerate(lines) if "LOAD STOP: " in l or "LOAD ERROR: " in l]
        self.assertTrue(starts and ends and ends[-1] > starts[-1], "\n".join(lines))
        self.assertFalse(self.desktop.overlay_shown())
        if os.environ.get("KORVEL_SCREENSHOT_DIR"):
            self.desktop.screenshot(os.path.join(os.environ["KORVEL_SCREENSHOT_DIR"], "download-notice.png"))

    def test_hostile_names_are_saved_safely(self):
        program = self.desktop.start(PAGE + "hostile-names")
        # Four files, each saved in full: a file still being written has its partial name.
        def all_four_saved():
            saved = self.saved()
            return len(saved) == 4 and not any(n.endswith((".part", ".download")) for n in saved)
        self.assertTrue(wait_until(all_four_saved, 60), "%s\n%s" % (self.saved(), "\n".join(program.lines())))
        saved = self.saved()
        self.assertIn("evilrc", saved)
        self.assertIn("invoicetxt.exe", saved)
        self.assertIn("bellesc.txt", saved)
        long_name = [n for n in saved if n.startswith("\u0436")]
        self.assertEqual(len(long_name), 1, saved)
        self.assertTrue(long_name[0].endswith(".txt"))
        self.assertLessEqual(len((long_name[0] + " (9999).part.download").encode()), 255)
        self.assertFalse(any(n.startswith(".") or n.endswith((".part", ".download")) for n in saved), saved)

    def test_a_download_folder_that_cannot_be_made_is_said(self):
        # The download folder lies below a plain file: it can never be created.
        with open(os.path.join(self.desktop.home, "blocker"), "w") as f:
            f.write("a file, not a folder")
        with open(os.path.join(self.desktop.home, "config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/blocker/Downloads"\n')
        program = self.desktop.start(PAGE + "attachment")
        self.assertTrue(wait_until(lambda: any("Download failed: report.bin: the download folder " in l and
                                               l.endswith(" could not be created") for l in program.lines()), 60),
                        "\n".join(program.lines()))

    def test_an_interrupted_download_is_reported_and_leaves_no_file(self):
        program = self.desktop.start(PAGE + "cut")
        self.assertTrue(wait_until(lambda: any("Download failed: cut" in l for l in program.lines()), 60),
                        "\n".join(program.lines()))
        self.assertTrue(wait_until(lambda: self.saved() == [], 10), self.saved())

    def test_a_download_link_to_a_service_file_goes_to_the_opener(self):
        program = self.desktop.start(PAGE + "files-download")
        self.assertTrue(wait_until(lambda: self.desktop.opened_urls(), 60), "\n".join(program.lines()))
        self.assertEqual(self.desktop.opened_urls(), ["https://meet.korvel.ru/files/report.pdf"])
        self.assertEqual(self.saved(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
