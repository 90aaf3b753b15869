"""Run inside a clean root where the package was installed with apt: the
installed program starts in a private desktop, finds its spelling
dictionaries and Russian translations, and shows the page (its pixels on the
screen) with its icon. Prints what it saw; exits non-zero at the first check that fails."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Desktop, PAGE_COLOUR, wait_until  # noqa: E402

INSTALLED = "/usr/bin/korvel-meet"


def check(condition, what, lines=()):
    if not condition:
        print("FAILED: " + what + "\n" + "\n".join(lines), flush=True)
        sys.exit(1)
    print("ok: " + what, flush=True)


def main():
    version = subprocess.run([INSTALLED, "--version"], capture_output=True, text=True, timeout=60)
    check(version.returncode == 0 and version.stdout.startswith("korvel-meet "), "--version: " + version.stdout.strip(),
          [version.stderr])
    desktop = Desktop()
    try:
        desktop.env.update({"LANG": "ru_RU.UTF-8", "LANGUAGE": "ru"})
        program = desktop.start("--verbose", program=INSTALLED)
        program.wait_for_line("WebView Console: Media permissions script injected", 90)
        lines = program.lines()
        check(program.has_line("Spelling dictionaries: /usr/share/korvel-meet/qtwebengine_dictionaries"),
              "the spelling dictionaries are found", lines)
        check(any("Qt translation: " in l and l.endswith("qt_ru.qm") for l in lines), "Qt's Russian texts", lines)
        check(any("Qt translation: " in l and l.endswith("qtwebengine_ru.qm") for l in lines),
              "the web engine's Russian texts", lines)
        check(desktop.wait_for_colour(PAGE_COLOUR, 30), "the page's colour on the screen", program.lines())
        # The window's icon is SVG artwork: drawn only where the package brought Qt's SVG icon engine.
        window = desktop.main_window()
        icon = lambda: subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], env=desktop.env,
                                      capture_output=True).stdout.decode()
        check(wait_until(lambda: "_NET_WM_ICON(CARDINAL) = " in icon(), 10), "the window's icon", [icon()])
        check(program.stop() == 0, "ends cleanly on SIGTERM", program.lines())
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
