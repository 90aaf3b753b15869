"""End to end: company networks. The page and the update check go through the
same proxy (https_proxy, all_proxy, a PAC script), both skip it for no_proxy,
a proxy that asks for a login gets one dialog, and a certificate authority the
web engine does not trust is said in a notice. Runs inside in_private_network.sh,
where the service's hosts resolve to the test server on port 443 and its CA is
trusted by the system; the proxy forwards there."""
import os
import subprocess
import time
import unittest

from harness import Desktop, PAGE_COLOUR, wait_until

UP_TO_DATE = '{"linux": {"version": "0.0.1", "downloadUrl": "https://meet.korvel.ru/d"}}'
SERVICE = "meet.korvel.ru:443"


# Qt's network access names itself so in a tunnel's CONNECT; the engine sends the page's User-Agent.
QT_USER_AGENT = "ua=Mozilla/5.0"


def engine_tunnels(lines, target=SERVICE):
    """Tunnels the web engine opened."""
    return [l for l in lines if l.startswith("CONNECT %s " % target) and not l.endswith(QT_USER_AGENT)]


def program_tunnels(lines, target=SERVICE):
    """Tunnels the program's own requests opened (the update check)."""
    return [l for l in lines if l.startswith("CONNECT %s " % target) and l.endswith(QT_USER_AGENT)]


class OneProxyForBoth(unittest.TestCase):
    def setUp(self):
        self.desktop = Desktop(port=443)
        self.desktop.set_manifest(200, UP_TO_DATE)
        self.port, self.proxy = self.desktop.start_proxy()

    def tearDown(self):
        self.desktop.close()

    def start_with(self, variables, engine_args=()):
        env = dict(self.desktop.env)
        env.update(variables)
        base = self.desktop.engine_args()
        self.desktop.engine_args = lambda: base + list(engine_args)
        program = self.desktop.start(env=env)
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/", 60)
        # The update check, two seconds after the start, found the manifest.
        self.assertTrue(wait_until(lambda: any("App is up to date: " in l for l in program.lines()), 30),
                        "\n".join(program.lines()))
        return program

    def assert_both_through_the_proxy(self):
        self.assertTrue(engine_tunnels(self.proxy), self.proxy)
        self.assertTrue(program_tunnels(self.proxy), "the manifest went past the proxy: %s" % self.proxy)

    def test_https_proxy(self):
        self.start_with({"https_proxy": "http://127.0.0.1:%d" % self.port})
        self.assert_both_through_the_proxy()

    def test_all_proxy_alone(self):
        self.start_with({"all_proxy": "http://127.0.0.1:%d" % self.port})
        self.assert_both_through_the_proxy()

    def test_a_proxy_script_given_to_the_engine(self):
        self.desktop.set_pac('function FindProxyForURL(url, host) {\n'
                             '  if (dnsDomainIs(host, "korvel.ru")) return "PROXY 127.0.0.1:%d";\n'
                             '  return "DIRECT";\n}\n' % self.port)
        self.start_with({}, ["--proxy-pac-url=https://meet.korvel.ru/proxy.pac"])
        self.assert_both_through_the_proxy()

    def test_no_proxy_for_the_service_skips_it_for_both(self):
        self.start_with({"https_proxy": "http://127.0.0.1:%d" % self.port, "no_proxy": "korvel.ru"})
        self.assertEqual(self.proxy, [])


class ProxyLogin(unittest.TestCase):
    """A proxy that asks for Basic credentials: one dialog for the page and the update check."""

    def setUp(self):
        self.desktop = Desktop(port=443)
        self.desktop.set_manifest(200, UP_TO_DATE)
        self.port, self.proxy = self.desktop.start_proxy(auth="anna:secret")
        self.desktop.start_window_manager()

    def tearDown(self):
        self.desktop.close()

    def dialog(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Вход на прокси-сервер$"],
                               env=self.desktop.env, capture_output=True).stdout.decode().split()
        return found[0] if found else None

    def type_into_dialog(self, user, password):
        window = wait_until(self.dialog, 60)
        self.assertTrue(window, "no login dialog")
        self.desktop.activate(window)
        time.sleep(0.3)
        self.desktop.xdotool("type", "--delay", "20", user)
        self.desktop.xdotool("key", "Tab")
        self.desktop.xdotool("type", "--delay", "20", password)
        self.desktop.xdotool("key", "Return")

    def start(self):
        env = dict(self.desktop.env)
        env["https_proxy"] = "http://127.0.0.1:%d" % self.port
        return self.desktop.start(env=env)

    def asked(self, program):
        return [l for l in program.lines() if "asks for a login" in l]

    def test_the_right_password_serves_the_page_and_the_update_check(self):
        program = self.start()
        self.type_into_dialog("anna", "secret")
        program.wait_for_line("LOAD STOP: https://meet.korvel.ru/", 60)
        self.assertTrue(wait_until(lambda: any("App is up to date: " in l for l in program.lines()), 30),
                        "\n".join(program.lines()))
        self.assertEqual(len(self.asked(program)), 1, "\n".join(program.lines()))
        self.assertTrue([l for l in engine_tunnels(self.proxy) if "user=anna" in l], self.proxy)
        self.assertTrue([l for l in program_tunnels(self.proxy) if "user=anna" in l], self.proxy)
        self.assertFalse(any("secret" in l for l in program.lines()), "the password was written out")

    def test_a_wrong_password_fails_with_a_line(self):
        program = self.start()
        self.type_into_dialog("anna", "wrong")
        self.assertTrue(wait_until(lambda: any("refused the user name and password" in l for l in program.lines()),
                                   60), "\n".join(program.lines()))
        self.assertTrue(wait_until(lambda: any("LOAD ERROR: " in l for l in program.lines()), 30),
                        "\n".join(program.lines()))
        self.assertFalse(any("LOAD STOP: https://meet.korvel.ru/" in l for l in program.lines()))
        self.assertFalse(any("wrong" in l for l in program.lines()), "the password was written out")


class UntrustedAuthority(unittest.TestCase):
    """The test server's authority is trusted by the system but not in the engine's NSS database."""

    def setUp(self):
        self.desktop = Desktop(port=443)
        self.desktop.set_manifest(200, UP_TO_DATE)
        self.nssdb = "sql:" + os.path.join(self.desktop.home, ".pki/nssdb")
        subprocess.check_call(["certutil", "-D", "-d", self.nssdb, "-n", "korvel-test-ca"])

    def tearDown(self):
        self.desktop.close()

    def notice_text(self, program):
        return [l for l in program.lines() if "Untrusted certificate for meet.korvel.ru" in l]

    def test_a_notice_names_the_issuer_and_the_page_loads_once_the_authority_is_added(self):
        program = self.desktop.start()
        self.assertTrue(wait_until(lambda: self.notice_text(program), 60), "\n".join(program.lines()))
        self.assertIn("issued by Korvel Meet Test CA", self.notice_text(program)[0])
        # The notice is on the screen: the red bar along the bottom of the window.
        self.assertTrue(wait_until(self.desktop.untrusted_notice_shown, 10))
        self.assertFalse(self.desktop.window_shows(PAGE_COLOUR))
        self.assertFalse(any("LOAD STOP: https://meet.korvel.ru/" in l for l in program.lines()))
        program.stop()
        subprocess.check_call(["certutil", "-A", "-d", self.nssdb, "-n", "korvel-test-ca", "-t", "C,,",
                               "-i", os.path.join(self.desktop.certs, "ca.pem")])
        again = self.desktop.start()
        again.wait_for_line("LOAD STOP: https://meet.korvel.ru/", 60)
        self.assertTrue(self.desktop.wait_for_colour(PAGE_COLOUR))
        self.assertEqual(self.notice_text(again), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
