#!/usr/bin/python3
"""Benchmark (not a test): a meeting in korvel-meet beside the same meeting in Debian's chromium.

The tests' call page (tests/e2e/webapp/call.html: the engine's fake 1280x720
camera and microphone sent from one peer connection to another, both videos
shown, the far end's sound played), opened by korvel-meet, by the engine's own
minimal view (bench/minimal_web_view.cpp, drawn by Qt Quick's software
renderer as the program's page is without a GPU: the floor of this engine) and
by chromium in app mode (`--app=`, a profile of its own, `--disable-gpu` like
the program's engine), alternately, under a window manager on Xvfb 1440x900.
All three windows are 1360x850, the program's own size: the page's videos
take half the window's width each, so a smaller window (chromium's app window
opens at about 1050 wide) has a third less video to draw. Media flows:
the counted run waits until the far end's video plays (the page reports it),
which needs an ICE candidate on an interface other than loopback; the
machine's own network has one (run inside a namespace with loopback alone,
nothing would be encoded or decoded, and the run is refused).

Both are held to the same cores (`--cores`, taskset on the whole tree). After a
warm-up, the CPU seconds of each process of the tree (user + system, from
/proc/<pid>/stat) are counted over the measured seconds; printed per run with
the split by process kind (the program's or chromium's own process, the
renderer, the GPU process, utilities such as audio and capture), then the
medians and the ratio, and the tree's PSS at the end.

Usage: bench/browser_call.py [--runs N] [--warm-up S] [--seconds S] [--cores LIST] [--page PAGE]
                             [--build-dir DIR] [--no-build]
Needs chromium (scripts/setup --bench).
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

import bench_build
sys.path.insert(0, os.path.join(bench_build.SOURCE_DIR, "tests", "e2e"))
from harness import wait_until  # noqa: E402
from startup import descendants, one_run_process, pss_kib  # noqa: E402
import call  # noqa: E402
from call import cpu_seconds  # noqa: E402


def kind_of(pid, root):
    """The root's own process ("main"), or the engine's process type, utilities by their sub-type."""
    kind = call.kind_of(pid, root)
    if kind == "program":
        return "main"
    if kind != "utility":
        return kind
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            arguments = f.read().replace(b"\0", b" ").split()
    except OSError:
        return kind
    for argument in arguments:
        if argument.startswith(b"--utility-sub-type="):
            return "utility/" + argument[len(b"--utility-sub-type="):].decode().split(".")[0]
    return kind


WINDOW = (1360, 850)


def one_call(desktop, command, env, warm_up, seconds, cores):
    """Cores used by the tree over `seconds` after `warm_up`, the split by process kind, and PSS in MiB."""
    before = len(desktop.reports("callPlaying"))
    with one_run_process(desktop, ["taskset", "-c", cores] + command, env) as process:
        if not wait_until(lambda: len(desktop.reports("callPlaying")) > before, 90, 0.1):
            raise RuntimeError("no media flowed in %s (the far video never played): %s"
                               % (command[0], desktop.reports("callFailed")))
        time.sleep(warm_up)
        tree = descendants(process.pid)
        start = {pid: cpu_seconds([pid]) for pid in tree}
        time.sleep(seconds)
        kinds, pss = {}, 0.0
        for pid in descendants(process.pid):
            kind = kind_of(pid, process.pid)
            kinds[kind] = kinds.get(kind, 0) + (cpu_seconds([pid]) - start.get(pid, 0)) / seconds
            pss += pss_kib(pid) / 1024.0
    return sum(kinds.values()), kinds, pss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--warm-up", type=float, default=15)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--cores", default="0-3", help="the cores both are held to (taskset -c)")
    parser.add_argument("--page", default="call.html", help="a page of tests/e2e/webapp")
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    chromium = shutil.which("chromium")
    if not chromium:
        sys.exit("chromium is not installed: scripts/setup --bench installs it")
    with bench_build.desktop_with_tray(args) as (bin_dir, desktop):
        engine = desktop.engine_args()
        profile = tempfile.mkdtemp(dir=desktop.home)
        compared = {
            "korvel-meet": ([os.path.join(bin_dir, "korvel-meet"), "korvelmeet://meet.korvel.ru/" + args.page,
                             "--webEngineArgs"] + engine, {}),
            "minimal view": ([os.path.join(bin_dir, "minimal-web-view"), "https://meet.korvel.ru/" + args.page,
                              "--webEngineArgs"] + engine, {"QT_QUICK_BACKEND": "software"}),
            "chromium": ([chromium, "--use-fake-ui-for-media-stream", "--user-data-dir=" + profile, "--no-first-run",
                          "--no-default-browser-check", "--password-store=basic", "--window-size=%d,%d" % WINDOW,
                          "--app=https://meet.korvel.ru/" + args.page]
                         + (["--no-sandbox"] if os.geteuid() == 0 else []) + engine, {}),
        }
        results = {name: [] for name in compared}
        for i in range(args.runs):
            for name, (command, env) in compared.items():
                cores, kinds, pss = one_call(desktop, command, env, args.warm_up, args.seconds, args.cores)
                results[name].append((cores, kinds, pss))
                print("  run %d %-12s %.3f cores  PSS %.0f MiB  (%s)" % (
                    i + 1, name, cores, pss, ", ".join("%s %.3f" % kv for kv in sorted(kinds.items()))), flush=True)
    print("\n%d cores on the machine, both held to cores %s, %d runs each alternately, %g s measured after %g s; "
          "medians:" % (os.cpu_count(), args.cores, args.runs, args.seconds, args.warm_up))
    print("| | cores used by the tree | PSS at the end | by process |")
    print("|---|---|---|---|")
    medians = {}
    for name, runs in results.items():
        cores = statistics.median(r[0] for r in runs)
        pss = statistics.median(r[2] for r in runs)
        kinds = sorted({k for r in runs for k in r[1]})
        split = ", ".join("%s %.3f" % (k, statistics.median(r[1].get(k, 0) for r in runs)) for k in kinds)
        medians[name] = (cores, pss)
        print("| %s | %.3f | %.0f MiB | %s |" % (name, cores, pss, split))
    ours, floor, theirs = medians["korvel-meet"], medians["minimal view"], medians["chromium"]
    print("\nkorvel-meet / chromium: CPU %.2f×, PSS %+.0f MiB" % (ours[0] / theirs[0], ours[1] - theirs[1]))
    print("korvel-meet / minimal view: CPU %.2f×, PSS %+.0f MiB" % (ours[0] / floor[0], ours[1] - floor[1]))
    print("minimal view / chromium: CPU %.2f×" % (floor[0] / theirs[0]))


if __name__ == "__main__":
    main()
