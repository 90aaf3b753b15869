"""The Debian package as a user gets it: built from the build tree, checked with
lintian, appstreamcli and desktop-file-validate, installed with apt on this
machine, started from /usr/bin (the page loads, the spelling dictionaries and
Russian translations are found), and removed again. Needs root (apt)."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import BUILD_DIR, Desktop  # noqa: E402

INSTALLED = "/usr/bin/korvel-meet"


def run(*command, **kw):
    return subprocess.run(list(command), capture_output=True, text=True, timeout=kw.pop("timeout", 300), **kw)


@unittest.skipUnless(os.geteuid() == 0, "installs a package: needs root")
class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="korvel-package-")
        built = run("cpack", "-G", "DEB", "-B", cls.out, cwd=BUILD_DIR, timeout=600)
        assert built.returncode == 0, built.stdout + built.stderr
        cls.deb = glob.glob(os.path.join(cls.out, "korvel-meet_*_*.deb"))[0]
        cls.tree = os.path.join(cls.out, "tree")
        subprocess.check_call(["dpkg-deb", "-x", cls.deb, cls.tree])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_1_the_checkers_accept_it(self):
        lint = run("lintian", "--pedantic", "-I", "--tag-display-limit", "0", self.deb)
        errors = [l for l in lint.stdout.splitlines() if l.startswith("E:")]
        self.assertEqual(errors, [], lint.stdout)
        # Debian's hardening flags reach every binary of the package.
        self.assertEqual([l for l in lint.stdout.splitlines() if "hardening" in l], [], lint.stdout)
        metainfo = run("appstreamcli", "validate", "--no-net",
                       os.path.join(self.tree, "usr/share/metainfo/ru.korvel.meet.metainfo.xml"))
        self.assertEqual(metainfo.returncode, 0, metainfo.stdout + metainfo.stderr)
        desktop = run("desktop-file-validate", os.path.join(self.tree, "usr/share/applications/ru.korvel.meet.desktop"))
        self.assertEqual(desktop.returncode, 0, desktop.stdout + desktop.stderr)

    def test_2_the_layout(self):
        name = os.path.basename(self.deb)
        self.assertRegex(name, r"^korvel-meet_\d+\.\d+\.\d+_[a-z0-9]+\.deb$")
        arch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").stdout.strip()
        private = os.path.join(self.tree, "usr/lib", arch, "korvel-meet")
        self.assertEqual(sorted(os.listdir(private)), ["libkorvel-engine.so", "libkorvel-meet-app.so",
                                                       "libkorvel-platform.so", "libkorvel-plugins.so"])
        for path in ["usr/bin/korvel-meet", "usr/share/man/man1/korvel-meet.1.gz",
                     "usr/share/doc/korvel-meet/copyright", "usr/share/doc/korvel-meet/changelog.gz",
                     "usr/share/korvel-meet/qtwebengine_dictionaries/ru-RU.bdic",
                     "usr/share/korvel-meet/qtwebengine_dictionaries/en-US.bdic",
                     "usr/share/icons/hicolor/scalable/apps/ru.korvel.meet.svg"]:
            self.assertTrue(os.path.exists(os.path.join(self.tree, path)), path)
        self.assertNotIn("not stripped", run("file", os.path.join(self.tree, "usr/bin/korvel-meet")).stdout)
        fields = run("dpkg-deb", "-f", self.deb, "Depends", "Section", "Maintainer", "Homepage").stdout
        for expected in ("xdg-utils", "libqt6webenginewidgets6", "Section: net", "Maintainer: ", "Homepage: "):
            self.assertIn(expected, fields)

    def test_3_installed_with_apt_it_starts_and_finds_its_parts(self):
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        installed = run("apt-get", "install", "-y", "--no-install-recommends", self.deb, env=env, timeout=600)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        try:
            version = run(INSTALLED, "--version")
            self.assertEqual(version.returncode, 0, version.stderr)
            self.assertRegex(version.stdout, r"^korvel-meet \d+\.\d+\.\d+\n$")
            desktop = Desktop()
            try:
                desktop.env.update({"LANG": "ru_RU.UTF-8", "LANGUAGE": "ru"})
                program = desktop.start("--verbose", program=INSTALLED)
                program.wait_for_line("WebView Console: Media permissions script injected", 60)
                self.assertTrue(program.has_line("Spelling dictionaries: /usr/share/korvel-meet/qtwebengine_dictionaries"),
                                "\n".join(program.lines()))
                self.assertTrue(any("Qt translation: " in l and l.endswith("qt_ru.qm") for l in program.lines()),
                                "\n".join(program.lines()))
                self.assertTrue(any("Qt translation: " in l and l.endswith("qtwebengine_ru.qm") for l in program.lines()))
                self.assertEqual(program.stop(), 0)
            finally:
                desktop.close()
        finally:
            removed = run("apt-get", "remove", "-y", "korvel-meet", env=env)
            self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertFalse(os.path.exists(INSTALLED))


if __name__ == "__main__":
    unittest.main(verbosity=2)
