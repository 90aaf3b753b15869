"""The Debian package as a user gets it: built from the build tree, its version
naming the Debian release it was built on, checked with lintian,
appstreamcli and desktop-file-validate, installed with apt into a clean root
of that release (made with mmdebstrap from Debian's packages), started there
from /usr/bin (the page shows, the spelling dictionaries and Russian
translations are found), and removed again. Needs root."""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import BUILD_DIR, SOURCE_DIR  # noqa: E402

INSTALLED = "/usr/bin/korvel-meet"
# What the private desktop of start_installed.py needs beside the package.
TEST_DESKTOP = ["python3", "xvfb", "xauth", "dbus", "openssl", "libnss3-tools", "xdotool", "x11-utils"]


def os_release(field):
    with open("/etc/os-release") as f:
        for line in f:
            key, _, value = line.strip().partition("=")
            if key == field:
                return value.strip('"')
    return ""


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
        subprocess.run(["rm", "-rf", "--one-file-system", cls.out])

    def test_1_the_checkers_accept_it(self):
        lint = run("lintian", "--pedantic", "-I", "--tag-display-limit", "0", self.deb)
        # Clean with --pedantic: no error, warning or pedantic tag (information tags may stay).
        errors = [l for l in lint.stdout.splitlines() if l[:2] in ("E:", "W:", "P:")]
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
        # The release it was built on is in its version: a package for each release.
        self.assertRegex(name, r"^korvel-meet_\d+\.\d+\.\d+~deb%s_[a-z0-9]+\.deb$" % os_release("VERSION_ID"))
        arch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").stdout.strip()
        private = os.path.join(self.tree, "usr/lib", arch, "korvel-meet")
        # The platform layer and the plug-ins are inside the program; the engine is shared by the
        # program and the UI library, which offers the program its entry function alone.
        self.assertEqual(sorted(os.listdir(private)), ["libkorvel-engine.so", "libkorvel-meet-app.so"])
        # Of the UI library's own code only the entry is offered (what else it offers is the inline
        # code of Qt's and the standard library's headers).
        offered = run("nm", "-D", "--defined-only", "--format=just-symbols", "--demangle",
                      os.path.join(private, "libkorvel-meet-app.so")).stdout.splitlines()
        self.assertIn("korvel_meet_app_main", offered)
        own = [name for name in offered if re.match(r"(vtable for |typeinfo for |typeinfo name for )?"
                                                     r"(app|engine|plugins|platform|host|common)::", name)]
        self.assertEqual(own, [])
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

    def test_3_installed_with_apt_in_a_clean_root_it_starts_and_shows_the_page(self):
        root = os.path.join(self.out, "root")
        made = run("bash", os.path.join(SOURCE_DIR, "scripts/clean-root"), os_release("VERSION_CODENAME"), root,
                   timeout=900)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        shutil.copy(self.deb, os.path.join(root, "var/tmp/korvel-meet.deb"))
        archives = "/var/cache/korvel-meet/roots/apt-archives-" + os_release("VERSION_CODENAME")

        def in_root(*command, timeout=900):
            return run("bash", os.path.join(SOURCE_DIR, "scripts/in-root"), "--archives", archives, root,
                       "env", "DEBIAN_FRONTEND=noninteractive", *command, timeout=timeout)

        for step in (["apt-get", "update", "-qq"],
                     # As a person installs it: apt resolves what it needs, recommendations included.
                     ["apt-get", "install", "-y", "-qq", "/var/tmp/korvel-meet.deb"],
                     ["apt-get", "install", "-y", "-qq", "--no-install-recommends"] + TEST_DESKTOP):
            done = in_root(*step)
            self.assertEqual(done.returncode, 0, " ".join(step) + "\n" + done.stdout + done.stderr)
        started = in_root("python3", os.path.join(SOURCE_DIR, "tests/package/start_installed.py"), timeout=300)
        print(started.stdout, file=sys.stderr)
        self.assertEqual(started.returncode, 0, started.stdout + started.stderr)
        removed = in_root("apt-get", "remove", "-y", "-qq", "korvel-meet")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertFalse(os.path.exists(os.path.join(root, INSTALLED.lstrip("/"))))


if __name__ == "__main__":
    unittest.main(verbosity=2)
