#!/usr/bin/python3
"""Benchmark (not a test): how often the page's timers fire while the window is
minimised, beside while it is shown.

korvel-meet loads the tests' page under a window manager (openbox); the page
starts a once-a-second timer and a 20 ms one, and the first reports both
counts to the test server each time it fires. The window is shown for a
minute, then minimised for `--away` minutes (8 by default: the engine throttles
pages hidden for five minutes harder). Printed: the firings per second of each
timer while shown, in the first minute minimised, and over the last two minutes
minimised (from the sixth minute on by default), by the page's own wall clock.

Usage: bench/timers.py [--away MINUTES] [--engine-arg ARG ...] [--build-dir DIR] [--no-build]
"""
import argparse
import os
import subprocess
import sys
import time

import bench_build
sys.path.insert(0, os.path.join(bench_build.SOURCE_DIR, "tests", "e2e"))
from harness import wait_until  # noqa: E402
from startup import one_run_process  # noqa: E402

PAGE = "korvelmeet://meet.korvel.ru/?click=timers"


def rates(reports, start, end):
    """Firings per second of the slow and the fast timer between two wall-clock seconds, from the
    first and last report inside the span (None when fewer than two fall in it)."""
    inside = [r for r in reports if start <= r["at"] / 1000.0 <= end]
    if len(inside) < 2:
        return None, None, len(inside)
    first, last = inside[0], inside[-1]
    seconds = (last["at"] - first["at"]) / 1000.0
    return (last["slow"] - first["slow"]) / seconds, (last["fast"] - first["fast"]) / seconds, len(inside)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--away", type=float, default=8.0, help="minutes minimised")
    parser.add_argument("--engine-arg", action="append", default=[], help="one more argument for the web engine")
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    with bench_build.desktop_with_tray(args) as (bin_dir, desktop):
        command = ([os.path.join(bin_dir, "korvel-meet"), PAGE, "--webEngineArgs"] + desktop.engine_args()
                   + args.engine_arg)
        with one_run_process(desktop, command):
            if not wait_until(lambda: desktop.reports("timers"), 60):
                raise RuntimeError("the page's timers never reported")
            shown_from = time.time()
            time.sleep(60)
            window = desktop.main_window()
            subprocess.check_call(["xdotool", "windowminimize", "--sync", window], env=desktop.env)
            away_from = time.time()
            time.sleep(args.away * 60)
            away_to = time.time()
            reports = [r["value"] for r in desktop.reports("timers")]
    hidden = [r for r in reports if r["hidden"]]
    rows = [("shown (60 s)", rates(reports, shown_from, away_from)),
            ("minimised, first minute", rates(hidden, away_from, away_from + 60)),
            ("minimised, minutes %g to %g" % (args.away - 2, args.away), rates(hidden, away_to - 120, away_to))]
    print("Page timers, firings per second (%d cores; engine arguments: %s):"
          % (os.cpu_count(), " ".join(args.engine_arg) or "the program's own"))
    print("| window | 1 s timer | 20 ms timer | reports |")
    print("|---|---|---|---|")
    for name, (slow, fast, count) in rows:
        print("| %s | %s | %s | %d |" % (name, "-" if slow is None else "%.2f" % slow,
                                         "-" if fast is None else "%.1f" % fast, count))


if __name__ == "__main__":
    main()
