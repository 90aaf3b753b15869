#!/usr/bin/python3
"""Benchmark (not a test): what the page's accessibility costs. korvel-meet
switches the web engine's page accessibility on (QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY)
so that a screen reader reads the page; the engine builds the page's
accessibility tree only while an assistive technology listens. This starts
korvel-meet alternately on two private desktops that differ only in that: one
without an accessibility bus, one with the bus started by its launcher and the
screen reader on (ScreenReaderEnabled, as Orca sets it), and prints the medians
of spawn -> the page on the screen, spawn -> the page's load event, and the PSS
of the process tree 5 s later (measured as bench/startup.py measures them).

Usage: bench/accessibility.py [--runs N] [--build-dir DIR] [--no-build]
"""
import argparse
import os
import statistics

import bench_build
from startup import one_run
from harness import Desktop  # noqa: E402 (startup puts tests/e2e on the path)
from screen_pixels import Screen  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=9)
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    program = os.path.join(bench_build.bin_dir(args), "korvel-meet")
    quiet = Desktop()
    reading = Desktop()
    reading.start_accessibility()
    desktops = {"no screen reader": quiet, "screen reader on": reading}
    screens = {name: Screen(d.env["DISPLAY"]) for name, d in desktops.items()}
    results = {name: ([], [], []) for name in desktops}
    try:
        for name, desktop in desktops.items():  # unmeasured: profiles made, files in the page cache
            one_run(desktop, screens[name], [program, "--webEngineArgs"] + desktop.engine_args())
        for i in range(args.runs):
            for name, desktop in desktops.items():
                figures = one_run(desktop, screens[name], [program, "--webEngineArgs"] + desktop.engine_args())[:3]
                for column, value in zip(results[name], figures):
                    column.append(value)
                print("  run %d %-18s visible %.3f s  load %.3f s  PSS %.1f MiB" % ((i + 1, name) + figures),
                      flush=True)
    finally:
        for screen in screens.values():
            screen.close()
        for desktop in desktops.values():
            desktop.close()
    print("\n%d cores, %d runs each, medians:" % (len(os.sched_getaffinity(0)), args.runs))
    print("| korvel-meet | spawn → page on the screen | spawn → page's load event | PSS of the process tree 5 s later |")
    print("|---|---|---|---|")
    medians = {name: tuple(statistics.median(c) for c in columns) for name, columns in results.items()}
    for name, (v, t, m) in medians.items():
        print("| %s | %.3f s | %.3f s | %.1f MiB |" % (name, v, t, m))
    (qv, qt, qm), (rv, rt, rm) = medians["no screen reader"], medians["screen reader on"]
    print("\nscreen reader on / off: page on the screen %.2f×, load event %.2f×, memory %+.1f MiB" %
          (rv / qv, rt / qt, rm - qm))


if __name__ == "__main__":
    main()
