#!/usr/bin/python3
"""Benchmark (not a test): what a meeting costs, beside the floor.

The tests' HTTPS server serves a call page (tests/e2e/webapp/call.html): the
engine's fake camera (1280x720) and microphone sent from one peer connection to
another in the same page, both videos shown and the far end's sound played.
korvel-meet and the minimal view (bench/minimal_web_view.cpp, which grants the
camera and microphone) each run it, alternately, under a window manager. After
a warm-up, the CPU seconds of the whole process tree (user + system, from
/proc/<pid>/stat of every process below the program) are counted over the
measured minutes, and the tree's PSS is read at the end, also by process
(the program's own, and the engine's processes by type). Printed: each run,
then the medians and the ratios.

Usage: bench/call.py [--runs N] [--warm-up S] [--minutes M] [--build-dir DIR] [--no-build]
"""
import argparse
import os
import statistics
import sys
import time

import bench_build
sys.path.insert(0, os.path.join(bench_build.SOURCE_DIR, "tests", "e2e"))
from harness import wait_until  # noqa: E402
from startup import descendants, one_run_process, pss_kib  # noqa: E402

CALL = "https://meet.korvel.ru/call.html"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pids):
    """User and system CPU seconds of the processes, from /proc/<pid>/stat; gone ones count 0."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / TICKS


def kind_of(pid, root):
    """The program's own process, or the engine's process type (renderer, zygote, utility, ...)."""
    if pid == root:
        return "program"
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            # The engine rewrites its children's titles: the arguments may be one string with spaces.
            arguments = f.read().replace(b"\0", b" ").split()
    except OSError:
        return "gone"
    for argument in arguments:
        if argument.startswith(b"--type="):
            return argument[len(b"--type="):].decode()
    return "other"


def one_call(desktop, command, warm_up, minutes):
    """CPU seconds per minute of the process tree over `minutes` after `warm_up` seconds, and its
    PSS in MiB at the end."""
    before = len(desktop.reports("callPlaying"))
    with one_run_process(desktop, command) as process:
        if not wait_until(lambda: len(desktop.reports("callPlaying")) > before, 90, 0.1):
            raise RuntimeError("the call did not start in %s: %s" % (command[0], desktop.reports("callFailed")))
        playing = desktop.reports("callPlaying")[before]["value"]
        if (playing["width"], playing["height"]) != (1280, 720):
            raise RuntimeError("the camera gave %sx%s" % (playing["width"], playing["height"]))
        time.sleep(warm_up)
        # Processes are counted as they are at each reading: the tree does not change in a call.
        start = cpu_seconds(descendants(process.pid))
        time.sleep(minutes * 60)
        tree = descendants(process.pid)
        used = cpu_seconds(tree) - start
        kinds = {}
        for pid in tree:
            kind = kind_of(pid, process.pid)
            kinds[kind] = kinds.get(kind, 0) + pss_kib(pid) / 1024.0
        pss = sum(kinds.values())
    return used / minutes, pss, kinds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--warm-up", type=float, default=30)
    parser.add_argument("--minutes", type=float, default=3)
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    with bench_build.desktop_with_tray(args) as (bin_dir, desktop):
        engine = ["--webEngineArgs"] + desktop.engine_args()
        compared = {
            "minimal view": [os.path.join(bin_dir, "minimal-web-view"), CALL] + engine,
            "korvel-meet": [os.path.join(bin_dir, "korvel-meet"), "korvelmeet://meet.korvel.ru/call.html"] + engine,
        }
        results = {name: ([], []) for name in compared}
        for i in range(args.runs):
            for name, command in compared.items():
                cpu, pss, kinds = one_call(desktop, command, args.warm_up, args.minutes)
                results[name][0].append(cpu)
                results[name][1].append(pss)
                print("  run %d %-13s CPU %.2f s/min  PSS %.1f MiB (%s)" % (
                    i + 1, name, cpu, pss, ", ".join("%s %.1f" % kv for kv in sorted(kinds.items()))), flush=True)
    print("\n%d cores, %d runs each, %g min measured after %g s, medians:"
          % (os.cpu_count(), args.runs, args.minutes, args.warm_up))
    print("| program | CPU of the process tree per minute of call | PSS of the tree at the end |")
    print("|---|---|---|")
    medians = {name: (statistics.median(c), statistics.median(m)) for name, (c, m) in results.items()}
    for name, (cpu, pss) in medians.items():
        print("| %s | %.2f s | %.1f MiB |" % (name, cpu, pss))
    (floor_cpu, floor_pss), (ours_cpu, ours_pss) = medians["minimal view"], medians["korvel-meet"]
    print("\nkorvel-meet / minimal view: CPU %.2f×, memory %+.1f MiB" % (ours_cpu / floor_cpu, ours_pss - floor_pss))


if __name__ == "__main__":
    main()
