#!/usr/bin/python3
"""Benchmark (not a test): memory over rounds of a day's events, round by round.

korvel-meet runs the tests' day page (tests/e2e/webapp/day.html) on a desktop
with a window manager, a tray watcher and a notification server (dunst). Each
round: 200 `korvel-meet --toggle-mic` starts (each hands its toggle over to the
running program), 30 links handed over (a second `korvel-meet <link>`: 30 page
loads) and 200 page notifications, each shown, then closed on the desktop.
`--kind` runs rounds of one kind of event alone (the same number of it), to
tell which fills. After each round, once the page has settled (3 s), the
program's own process (the engine's browser side included) and its whole tree
are read from /proc/<pid>/smaps_rollup: the private dirty memory (what the
process itself wrote: its heap, its stacks, its images), and PSS. PSS shares
a library's pages among every process on the machine that maps them, so it
moves by tens of MiB when another program with the same libraries starts or
ends (a test run beside it, a hand-over's short-lived process); the private
dirty memory does not. Printed: each round's figures and
growth, then the growth over rounds 2-10 and over the last five.

Usage: bench/day_rounds.py [--rounds N] [--kind all|toggles|links|notifications]
                           [--heaptrack FILE] [--build-dir DIR] [--no-build]
(--heaptrack attaches heaptrack to the program after the first round and writes
its record to FILE.zst: what the later rounds allocated and never freed is in
`heaptrack_print -l`.)
"""
import argparse
import os
import subprocess
import sys
import time

import bench_build
sys.path.insert(0, os.path.join(bench_build.SOURCE_DIR, "tests", "e2e"))
from day import DAY, Day, running_day  # noqa: E402
from harness import wait_until  # noqa: E402
from startup import descendants, pss_kib  # noqa: E402

TOGGLES, LINKS, NOTIFICATIONS = 200, 30, 200
BATCH = 50
PAGE = DAY + "?batch=%d" % BATCH


def toggle(day):
    """One `korvel-meet --toggle-mic` start; every BATCH-th, the page has heard them all."""
    day.chords += 1
    subprocess.run([os.path.join(day.bin_dir, "korvel-meet"), "--toggle-mic"], env=day.desktop.env,
                   capture_output=True, timeout=20)
    if day.chords % BATCH == 0 and not wait_until(lambda: day.count("dayToggle") >= day.chords // BATCH, 10, 0.005):
        raise RuntimeError("toggle %d did not reach the page" % day.chords)


def notification(day):
    """One page notification, shown on the desktop, then closed there."""
    day.notifications += 1
    day.command("notify")
    if not wait_until(lambda: day.desktop.displayed_notifications() == 1, 30, 0.01):
        raise RuntimeError("notification %d was not shown" % day.notifications)
    subprocess.check_call(["dunstctl", "close"], env=day.desktop.env)
    if not wait_until(lambda: day.desktop.displayed_notifications() == 0, 10, 0.05):
        raise RuntimeError("notification %d stayed on the desktop" % day.notifications)


def private_dirty_kib(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            return sum(int(line.split()[1]) for line in f if line.startswith("Private_Dirty:"))
    except OSError:
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--kind", default="all", choices=("all", "toggles", "links", "notifications"))
    parser.add_argument("--heaptrack", help="attach heaptrack after the first round, recording to this file")
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    bin_dir = bench_build.bin_dir(args)
    rows = []
    steps = []
    if args.kind in ("all", "toggles"):
        steps.append((toggle, TOGGLES))
    if args.kind in ("all", "links"):
        steps.append((Day.handover, LINKS))
    if args.kind in ("all", "notifications"):
        steps.append((notification, NOTIFICATIONS))
    with running_day(bin_dir, PAGE) as (desktop, process, day):
        tracker = None
        for number in range(1, args.rounds + 1):
            if number == 2 and args.heaptrack:
                tracker = subprocess.Popen(["heaptrack", "-o", args.heaptrack, "-p", str(process.pid)],
                                           env=desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(10)  # gdb injects it
            for step, count in steps:
                for _ in range(count):
                    step(day)
            time.sleep(3)
            tree = descendants(process.pid)
            rows.append((number, private_dirty_kib(process.pid) / 1024, sum(private_dirty_kib(p) for p in tree) / 1024,
                         pss_kib(process.pid) / 1024, sum(pss_kib(p) for p in tree) / 1024))
            growth = (rows[-1][1] - rows[-2][1], rows[-1][2] - rows[-2][2]) if len(rows) > 1 else (0, 0)
            print("  round %d: program %.1f MiB private (%+.1f), tree %.1f MiB (%+.1f); PSS %.1f and %.1f MiB"
                  % (number, rows[-1][1], growth[0], rows[-1][2], growth[1], rows[-1][3], rows[-1][4]), flush=True)
        if tracker:
            # Stopped as it is: what the rounds left allocated is what the record calls leaked.
            process.kill()
            tracker.wait(120)
    print("\n%d cores; rounds of %s (%s); private dirty memory (and PSS) after each round:" % (
        os.cpu_count(), args.kind, ", ".join("%d %s" % (count, step.__name__) for step, count in steps)))
    print("| round | program | growth | tree | growth | program PSS | tree PSS |")
    print("|---|---|---|---|---|---|---|")
    for i, (number, program, tree, program_pss, tree_pss) in enumerate(rows):
        before = rows[i - 1] if i else rows[0]
        print("| %d | %.1f MiB | %+.1f | %.1f MiB | %+.1f | %.1f MiB | %.1f MiB |"
              % (number, program, program - before[1], tree, tree - before[2], program_pss, tree_pss))
    if len(rows) >= 10:
        print("\nPrivate dirty memory over rounds 2-10: program %+.1f MiB, tree %+.1f MiB; the last five: program %+.2f, "
              "tree %+.2f MiB a round"
              % (rows[9][1] - rows[0][1], rows[9][2] - rows[0][2], (rows[9][1] - rows[4][1]) / 5,
                 (rows[9][2] - rows[4][2]) / 5))


if __name__ == "__main__":
    main()
