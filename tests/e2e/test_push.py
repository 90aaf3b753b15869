"""End to end: push notifications with the test program, whose push service is
the in-process simulator, and a real notification server (dunst) on the
private session bus."""
import json
import os
import subprocess
import time
import unittest

from harness import Desktop, SIMULATOR_PROGRAM, wait_until

TRICKY = {"room": "it's \\ \"quoted\"\r\n\u2028</script> 🎤", "n": 42, "nested": {"list": [1, "two"]}}


class Push(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop()
        self.desktop.start_notification_server()

    def tearDown(self):
        self.desktop.close()

    def start(self, env_extra=None):
        env = dict(self.desktop.env)
        env.update(env_extra or {})
        program = self.desktop.start(program=SIMULATOR_PROGRAM, env=env)
        program.wait_for_line("Firebase инициализирован", 30)
        return program

    def simulator(self, method, *args):
        # dbus-send takes string arguments literally (gdbus would parse JSON text as a value).
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=ru.korvel.meet.PushSimulator",
                        "/PushSimulator", "ru.korvel.meet.PushSimulator." + method] + ["string:" + a for a in args],
                       env=self.desktop.env, check=True, capture_output=True, timeout=10)

    def tokens(self):
        return [r["value"] for r in self.desktop.reports("nativeFCMToken")]

    def taps(self):
        return [r["value"] for r in self.desktop.reports("onNotificationTap")]

    def test_the_token_reaches_the_page_and_follows_refreshes(self):
        program = self.start()
        self.assertTrue(wait_until(lambda: ["sim-fcm-token-0001", "macos"] in self.tokens(), 40),
                        "\n".join(program.lines()))
        self.assertTrue(any("[PUSH] APNs device token ПОЛУЧЕН: c0ffee0001020304" in l for l in program.lines()))
        self.simulator("RefreshToken", "sim-fcm-token-0002")
        self.assertTrue(wait_until(lambda: ["sim-fcm-token-0002", "macos"] in self.tokens(), 20))
        program.wait_for_line("FCM Token обновлён: sim-fcm-token-0002")
        # After the next completed load the page gets the current token again, and asks for it.
        self.assertEqual(self.desktop.run("korvelmeet://room/after-refresh", program=SIMULATOR_PROGRAM).returncode, 0)
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/room/after-refresh", 30)
        self.assertTrue(wait_until(lambda: any(r["at"].endswith("/room/after-refresh") and
                                               r["value"] == {"token": "sim-fcm-token-0002", "platform": "macos"}
                                               for r in self.desktop.reports("getFCMToken")), 20))

    def test_a_clicked_notification_reaches_the_page_unchanged(self):
        program = self.start()
        program.wait_for_line("[PUSH] flutterReady received — starting push registration")
        self.assertTrue(wait_until(lambda: self.tokens(), 40), "\n".join(program.lines()))
        notifications = ("--dest", "org.freedesktop.Notifications", "--object-path", "/org/freedesktop/Notifications",
                         "--method")

        def displayed():
            return self.desktop.gdbus(*notifications, "org.freedesktop.DBus.Properties.Get", "org.dunstproject.cmd0",
                                      "displayedLength").strip()

        # Another client's notification, clicked: the server tells every client, and nothing reaches the page.
        self.desktop.gdbus(*notifications, "org.freedesktop.Notifications.Notify", "other", "0", "", "Other", "x",
                           '["default", "Open"]', "{}", "0")
        self.assertTrue(wait_until(lambda: displayed() == "(<uint32 1>,)", 10))
        self.desktop.gdbus(*notifications, "org.dunstproject.cmd0.NotificationAction", "0")
        # Checked at the end: the only tap the page hears is of our own notification, clicked after this one.
        self.desktop.gdbus(*notifications, "org.dunstproject.cmd0.NotificationCloseAll")
        self.assertTrue(wait_until(lambda: displayed() == "(<uint32 0>,)", 10))
        self.assertEqual(self.taps(), [])
        # Ours, delivered by the push service while the program is in front, and clicked.
        self.desktop.xdotool("windowfocus", "--sync", self.desktop.main_window())
        time.sleep(0.5)
        self.simulator("Deliver", "Новое сообщение", "Вас ждут в комнате", json.dumps(TRICKY))
        program.wait_for_line("FCM Foreground message: sim-message", 10)
        self.assertTrue(any(l.startswith("userNotificationCenter: ") or ": userNotificationCenter: " in l
                            for l in program.lines()), "presented by the delegate while in front")
        self.assertTrue(wait_until(lambda: displayed() == "(<uint32 1>,)", 10), "\n".join(program.lines()))
        self.desktop.gdbus(*notifications, "org.dunstproject.cmd0.NotificationAction", "0")
        self.assertTrue(wait_until(lambda: self.taps(), 10), "\n".join(program.lines()))
        self.assertEqual(self.taps(), [TRICKY])
        self.assertTrue(any(l.startswith("Notification clicked: ") for l in program.lines()))

    def test_a_launching_notification_reaches_the_page_two_seconds_after_start(self):
        program = self.start({"KORVEL_PUSH_SIMULATOR_LAUNCH_DATA": json.dumps({"room": "launch-7"})})
        self.assertTrue(wait_until(lambda: self.taps(), 30), "\n".join(program.lines()))
        self.assertEqual(self.taps(), [{"room": "launch-7"}])
        ready = program.index_of("Firebase инициализирован")
        tap = next(i for i, l in enumerate(program.lines()) if l.startswith("Notification tap: "))
        self.assertGreater(tap, ready)


if __name__ == "__main__":
    unittest.main(verbosity=2)
