#!/usr/bin/python3
"""Benchmark (not a test): how often the program wakes up while nothing happens.

The minimal web view (bench/minimal_web_view.cpp) and korvel-meet each load
the same local https page under a window manager (openbox), with a tray
watcher on the session bus; then another window covers theirs and takes the
focus, and for 60 s nobody touches anything. It prints the context switches
of each thread of the program's own process (from /proc/<pid>/task/*/status,
threads of one name added up), side by side, per minute.

Usage: bench/idle.py [--seconds N] [--build-dir DIR] [--no-build]
"""
import argparse
import os
import subprocess
import sys
import time

import bench_build
sys.path.insert(0, os.path.join(bench_build.SOURCE_DIR, "tests", "e2e"))
from startup import one_run_process, programs, wait_for_load_event  # noqa: E402


def switches(pid):
    """Context switches so far and name, per thread id."""
    threads = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                fields = dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)
        except OSError:
            continue
        total = int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"])
        threads[task] = (fields["Name"], total)
    return threads


def per_name(start, end, seconds):
    """Switches per minute between two readings, threads of one name added up; a thread
    that started meanwhile counts whole, one that ended is not seen at the end."""
    result = {}
    for task, (name, total) in end.items():
        result[name] = result.get(name, 0) + (total - start.get(task, (name, 0))[1]) * 60.0 / seconds
    return result


def idle_wakeups(desktop, command, seconds):
    """Context switches per thread name over `seconds` of idleness, per minute."""
    before = len(desktop.reports("loadedAt"))
    with one_run_process(desktop, command) as process:
        wait_for_load_event(desktop, before, command)
        time.sleep(5)
        cover = subprocess.Popen(["xmessage", "-geometry", "1600x1000+0+0", "covering the program"],
                                 env=desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(3)
            start = switches(process.pid)
            time.sleep(seconds)
            end = switches(process.pid)
        finally:
            cover.kill()
            cover.wait()
    return per_name(start, end, seconds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=60)
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    with bench_build.desktop_with_tray(args) as (bin_dir, desktop):
        compared = programs(desktop, bin_dir)
        floor = idle_wakeups(desktop, compared["minimal view"], args.seconds)
        ours = idle_wakeups(desktop, compared["korvel-meet"], args.seconds)
    print("Context switches per minute while idle, per thread of the program's process (%d cores, %d s):"
          % (os.cpu_count(), args.seconds))
    print("| thread | minimal view | korvel-meet |")
    print("|---|---|---|")
    for name in sorted(set(floor) | set(ours), key=lambda n: -max(floor.get(n, 0), ours.get(n, 0))):
        a, b = floor.get(name), ours.get(name)
        print("| %s | %s | %s |" % (name, "-" if a is None else "%.0f" % a, "-" if b is None else "%.0f" % b))
    print("| all threads | %.0f | %.0f |" % (sum(floor.values()), sum(ours.values())))


if __name__ == "__main__":
    main()
