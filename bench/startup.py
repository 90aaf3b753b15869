#!/usr/bin/python3
"""Benchmark (not a test): how fast korvel-meet starts and how much memory it
takes, beside the floor, a minimal QtWebEngine view on a persistent named
profile (bench/minimal_web_view.cpp).

Both load the same local https page in the same private desktop (Xvfb, a
session bus, the tests' HTTPS server), alternately, each run's processes all
gone before the next. The minimal view runs three times: as Qt makes it (Qt Quick
composing the window with OpenGL, emulated on the CPU here); with Qt Quick's
software renderer, the choice korvel-meet makes on a machine without a GPU;
and with X11's OpenGL left out as well (QT_XCB_GL_INTEGRATION=none), which
korvel-meet also does when it draws in software, so that the program is
compared with a floor that chose the same. For each it prints the medians of:
- spawn -> the page on the screen: the centre pixel of the program's window,
  read from the X server on one connection every few milliseconds, shows the
  test page's own colour (what a person waits for);
- spawn -> the page's `load` event (the page stamps performance.timeOrigin +
  now(), the wall clock);
- spawn -> the start of the page's navigation (performance.timeOrigin): what
  the program does before the engine begins to load the page;
- the PSS of the whole process tree 5 s later.

Usage: bench/startup.py [--runs N] [--build-dir DIR] [--no-build] [--wayland] [--also NAME=DIR]...
It builds the `bench` preset first (the program in Release and the minimal view).

--wayland runs everything as Wayland clients of weston's headless compositor
(the test desktop's), the floors leaving Wayland's OpenGL out as they leave
X11's (QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none); the page on the screen is
then read from weston's screenshots, taken one after another, so that figure
is as coarse as one screenshot (tens of milliseconds). Qt 6.4 draws a Wayland
window's frame only with its OpenGL integration: there the no-OpenGL floor has
no title bar, and the software floor is the one with a frame like korvel-meet's.
--also adds another build's korvel-meet (its bin folder), for before and after.
"""
import argparse
import contextlib
import os
import signal
import statistics
import subprocess
import sys
import time

import bench_build
sys.path.insert(0, os.path.join(bench_build.SOURCE_DIR, "tests", "e2e"))
from harness import Desktop, PAGE_COLOUR, wait_until  # noqa: E402
from screen_pixels import Screen, close_to  # noqa: E402

PAGE = "https://meet.korvel.ru/"


def descendants(root):
    """The pid and every pid below it, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def pss_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


@contextlib.contextmanager
def one_run_process(desktop, command, env=None):
    """A started program; when the block ends it is stopped and every process of its tree is gone."""
    process = subprocess.Popen(command, env=dict(desktop.env, **(env or {})), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield process
    finally:
        tree = descendants(process.pid)
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        # The engine's helpers go with the browser process; wait until they have.
        if not wait_until(lambda: not any(os.path.exists("/proc/%d" % p) for p in tree), 20, 0.05):
            for p in tree:
                try:
                    os.kill(p, signal.SIGKILL)
                except OSError:
                    pass


SOFTWARE_FLOOR = "minimal view, Qt Quick in software"
# korvel-meet drawing in software also leaves X11's OpenGL out (no GL driver loaded); the floor
# that makes the same choice.
NO_GL_FLOOR = "minimal view, in software, no OpenGL"
FLOORS = ("minimal view", SOFTWARE_FLOOR, NO_GL_FLOOR)
# What a program is started with besides the desktop's environment.
PROGRAM_ENV = {SOFTWARE_FLOOR: {"QT_QUICK_BACKEND": "software"},
               NO_GL_FLOOR: {"QT_QUICK_BACKEND": "software", "QT_XCB_GL_INTEGRATION": "none"}}


WAYLAND_NO_GL = {"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION": "none"}


def programs(desktop, bin_dir, also=()):
    """The programs compared, by name, with the same engine arguments and page."""
    engine = ["--webEngineArgs"] + desktop.engine_args()
    minimal = [os.path.join(bin_dir, "minimal-web-view"), PAGE] + engine
    compared = {
        "minimal view": minimal,
        SOFTWARE_FLOOR: minimal,
        NO_GL_FLOOR: minimal,
        "korvel-meet": [os.path.join(bin_dir, "korvel-meet")] + engine,
    }
    for name, folder in also:
        compared[name] = [os.path.join(folder, "korvel-meet")] + engine
    return compared


def wait_for_load_event(desktop, before, command):
    """The wall-clock seconds of the page's next load event after `before` of them, and of the start
    of that page's navigation."""
    # The page sends the two in separate requests, which may arrive in either order.
    def both_reported():
        return min(len(desktop.reports("loadedAt")), len(desktop.reports("navigationStartedAt"))) > before
    if not wait_until(both_reported, 60, 0.02):
        raise RuntimeError("no load event from %s" % command[0])
    return (desktop.reports("loadedAt")[before]["value"] / 1000.0,
            desktop.reports("navigationStartedAt")[before]["value"] / 1000.0)


VISIBLE_TIMEOUT = 30


def wait_for_page_colour(shows_page):
    """The wall-clock second `shows_page()` first says the program's window shows the page's colour,
    or None when it did not within VISIBLE_TIMEOUT seconds."""
    deadline = time.monotonic() + VISIBLE_TIMEOUT
    while time.monotonic() < deadline:
        if shows_page():
            return time.time()
        time.sleep(0.003)
    return None


def one_run(desktop, shows_page, command, env=None):
    """Seconds from spawn to the page on the screen, to its load event and to its navigation's start,
    and the tree's PSS in MiB 5 s later."""
    before = len(desktop.reports("navigationStartedAt"))
    spawned = time.time()
    with one_run_process(desktop, command, env) as process:
        visible = wait_for_page_colour(shows_page)
        loaded, navigated = wait_for_load_event(desktop, before, command)
        time.sleep(5)
        pss = sum(pss_kib(pid) for pid in descendants(process.pid)) / 1024.0
    return (visible - spawned if visible else float("inf")), loaded - spawned, pss, navigated - spawned


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--wayland", action="store_true", help="as Wayland clients of weston")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=DIR",
                        help="another build's korvel-meet, from its bin folder DIR")
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    bin_dir = bench_build.bin_dir(args)
    desktop = Desktop()
    screen = None
    try:
        if args.wayland:
            desktop.start_wayland()
            shows_page = lambda: desktop.window_shows(PAGE_COLOUR)  # noqa: E731
            envs = {name: dict(env, **WAYLAND_NO_GL) if name == NO_GL_FLOOR else env for name, env in PROGRAM_ENV.items()}
        else:
            screen = Screen(desktop.env["DISPLAY"])
            shows_page = lambda: close_to(screen.window_centre(), PAGE_COLOUR)  # noqa: E731
            envs = PROGRAM_ENV
        compared = programs(desktop, bin_dir, [a.split("=", 1) for a in args.also])
        results = {name: ([], [], [], []) for name in compared}
        # One unmeasured start each first: the profiles are made, the files are in the page cache.
        for name, command in compared.items():
            one_run(desktop, shows_page, command, envs.get(name))
        for i in range(args.runs):
            for name, command in compared.items():
                figures = one_run(desktop, shows_page, command, envs.get(name))
                for column, value in zip(results[name], figures):
                    column.append(value)
                print("  run %d %-36s visible %.3f s  load %.3f s  PSS %.1f MiB  navigation %.3f s" %
                      ((i + 1, name) + figures), flush=True)
    finally:
        if screen:
            screen.close()
        desktop.close()

    # The cores this run may use (taskset narrows them), not the machine's.
    print("\n%d cores, %d runs each%s, medians:" % (len(os.sched_getaffinity(0)), args.runs,
                                                 " under weston (Wayland)" if args.wayland else ""))
    print("| program | spawn → page on the screen | spawn → page's load event | PSS of the process tree 5 s later "
          "| spawn → the page's navigation starts |")
    print("|---|---|---|---|---|")
    medians = {name: tuple(statistics.median(c) for c in columns) for name, columns in results.items()}
    for name, (v, t, m, n) in medians.items():
        shown = "%.3f s" % v if v != float("inf") else "not within %d s" % VISIBLE_TIMEOUT
        print("| %s | %s | %.3f s | %.1f MiB | %.3f s |" % (name, shown, t, m, n))
    print()
    for ours in ["korvel-meet"] + [name for name, _ in (a.split("=", 1) for a in args.also)]:
        ours_v, ours_t, ours_m, _ = medians[ours]
        for floor in FLOORS:
            floor_v, floor_t, floor_m, _ = medians[floor]
            print("%s / %s: page on the screen %.2f×, load event %.2f×, memory %+.1f MiB (%.2f×)" %
                  (ours, floor, ours_v / floor_v, ours_t / floor_t, ours_m - floor_m, ours_m / floor_m))


if __name__ == "__main__":
    main()
