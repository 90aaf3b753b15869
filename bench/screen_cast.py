#!/usr/bin/python3
"""Benchmark (not a test): what showing the screen under Wayland costs, beside Debian's chromium.

A headless sway (1920x1080) with the real ScreenCast portal (xdg-desktop-portal with its wlroots back
end, scripts/wlr-portal) and PipeWire, as the end-to-end tests make it. On it a window redraws 30
times a second (bench/screen_animation.py): the whole top half of the screen ("full": 1920x540) or
a small clock alone ("clock": 300x100). The program's window is in sight at the bottom right (a
window the compositor hides gets no frame callbacks, and chromium then draws nothing). korvel-meet (a native Wayland client) and chromium (its own PipeWire capture, through the
same portal) each open the same page (tests/e2e/webapp/share_call.html), which shares the screen and
sends the track from one peer connection to another in the page, as a meeting sends it, the far end
shown. Alternately, after a warm-up, over the measured seconds:
- CPU: user + system seconds of the program's whole process tree, per second (cores);
- frames per second the far end shows;
- delay: from the animation drawing a marker level to the far end showing it (median);
- PSS of the tree at the end.
Printed: each run, then the medians and the ratios.

Usage: bench/screen_cast.py [--runs N] [--warm-up S] [--seconds S] [--mode full|clock|both]
                            [--rate FPS] [--cores N] [--threads] [--build-dir DIR] [--no-build]
Needs chromium (scripts/setup --bench) and root (sway runs as nobody).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import bench_build
sys.path.insert(0, os.path.join(bench_build.SOURCE_DIR, "tests", "e2e"))
from harness import Desktop, wait_until  # noqa: E402
from call import TICKS, cpu_seconds, kind_of  # noqa: E402
from startup import descendants, one_run_process, pss_kib  # noqa: E402

PAGE = "https://meet.korvel.ru/share_call.html"
# The programs at the bottom right, in sight and out of the marker's way; the animation at the top left.
RULES = {
    "full": ['for_window [app_id="korvel-animation"] floating enable, resize set 1920 540, move position 0 0'],
    "clock": ['for_window [app_id="korvel-animation"] floating enable, resize set 300 100, move position 0 0'],
}
PROGRAM_RULE = 'for_window [app_id="^(?!korvel-animation).*"] floating enable, resize set 960 540, move position 960 540'


class Animation:
    """The animation's window and what it drew when (level -> list of epoch ms)."""

    def __init__(self, desktop, mode):
        self.drawn = []
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(bench_build.SOURCE_DIR, "bench",
                                                                          "screen_animation.py"), mode],
                                        env=dict(desktop.env, GDK_BACKEND="wayland"), stdout=subprocess.PIPE,
                                        stderr=open(os.path.join(desktop.home, "animation.log"), "w"), text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            words = line.split()
            if len(words) == 3 and words[0] == "DRAWN":
                self.drawn.append((int(words[1]), float(words[2])))

    def delay_of(self, level, shown_at):
        """Milliseconds from the latest drawing of `level` before `shown_at` to it (none if too old)."""
        for drawn_level, at in reversed(self.drawn):
            if at <= shown_at and drawn_level == level:
                delay = shown_at - at
                return delay if delay < 500 else None
        return None

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def thread_ticks(pids, root):
    """CPU ticks of every thread of the processes, by (process kind, thread name)."""
    ticks = {}
    for pid in pids:
        kind = kind_of(pid, root)
        try:
            tids = os.listdir("/proc/%d/task" % pid)
        except OSError:
            continue
        for tid in tids:
            try:
                with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                    name, fields = f.read().split("(", 1)[1].rsplit(")", 1)
            except OSError:
                continue
            fields = fields.split()
            key = (kind, name)
            ticks[key] = ticks.get(key, 0) + int(fields[11]) + int(fields[12])
    return ticks


def print_threads(before, after, elapsed):
    used = {key: (after.get(key, 0) - before.get(key, 0)) / TICKS / elapsed for key in after}
    for (kind, name), cores in sorted(used.items(), key=lambda item: -item[1])[:12]:
        if cores >= 0.005:
            print("      %-10s %-24s %.3f cores" % (kind, name, cores))


def one_share(desktop, animation, command, env, warm_up, seconds, threads=False):
    before = len(desktop.reports("sharePlaying"))
    with one_run_process(desktop, command, env) as process:
        if not wait_until(lambda: len(desktop.reports("sharePlaying")) > before, 90, 0.1):
            raise RuntimeError("the share did not start in %s: %s" % (command[0], desktop.reports("shareFailed")))
        playing = desktop.reports("sharePlaying")[before]["value"]
        if (playing["width"], playing["height"]) != (1920, 1080):
            raise RuntimeError("the screen came as %sx%s" % (playing["width"], playing["height"]))
        time.sleep(warm_up)
        reports_before = len(desktop.reports("shareFrames"))
        start = cpu_seconds(descendants(process.pid))
        threads_before = thread_ticks(descendants(process.pid), process.pid) if threads else {}
        started = time.time()
        time.sleep(seconds)
        tree = descendants(process.pid)
        used = cpu_seconds(tree) - start
        elapsed = time.time() - started
        if threads:
            print_threads(threads_before, thread_ticks(tree, process.pid), elapsed)
        pss = sum(pss_kib(pid) for pid in tree) / 1024.0
        frames = [r["value"] for r in desktop.reports("shareFrames")[reports_before:]]
    rate = (frames[-1]["frames"] - frames[0]["frames"]) / ((frames[-1]["at"] - frames[0]["at"]) / 1000.0)
    first, last = frames[0].get("encoder") or {}, frames[-1].get("encoder") or {}
    if "framesEncoded" in first and "framesEncoded" in last:
        span = (frames[-1]["at"] - frames[0]["at"]) / 1000.0
        encoded = last["framesEncoded"] - first["framesEncoded"]
        print("    encoder: %s, %s, %sx%s, %.1f frames/s, %.1f ms a frame, %.0f kbit/s, limited by %s" % (
            last.get("encoderImplementation"), last.get("contentType") or "realtime", last.get("frameWidth"),
            last.get("frameHeight"), encoded / span,
            (last["totalEncodeTime"] - first["totalEncodeTime"]) * 1000.0 / max(encoded, 1),
            (last["bytesSent"] - first["bytesSent"]) * 8 / 1000.0 / span, last.get("qualityLimitationReason")),
            flush=True)
    delays = [d for f in frames for level, at in f["samples"] for d in [animation.delay_of(level, at)] if d is not None]
    return used / elapsed, rate, statistics.median(delays) if delays else float("nan"), pss


def as_on_fewer_cores(cores):
    """Runs this benchmark again as on a machine of `cores` cores: held to them (taskset), and with
    the kernel's list of online cores, which programs read to size their thread pools (a video
    encoder takes more threads on more cores), saying as much in a mount namespace of its own."""
    online = tempfile.NamedTemporaryFile("w", prefix="online-", delete=False)
    online.write("0-%d\n" % (cores - 1))
    online.close()
    script = 'mount --bind "$0" /sys/devices/system/cpu/online && shift && exec taskset -c "0-%d" "$@"' % (cores - 1)
    os.execvpe("unshare", ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, online.name, "--",
                           sys.executable] + sys.argv, dict(os.environ, KORVEL_BENCH_CORES=str(cores)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--warm-up", type=float, default=10)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--mode", default="both", choices=("full", "clock", "both"))
    parser.add_argument("--threads", action="store_true", help="print the busiest threads of each run")
    parser.add_argument("--rate", type=int, default=30, help="the frame rate the page asks for")
    parser.add_argument("--cores", type=int, default=0,
                        help="as on a machine of this many cores: the rest neither usable nor counted as online")
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    if args.cores and os.environ.get("KORVEL_BENCH_CORES") != str(args.cores):
        as_on_fewer_cores(args.cores)
    chromium = shutil.which("chromium")
    if not chromium:
        sys.exit("chromium is not installed: scripts/setup --bench installs it")
    bin_dir = bench_build.bin_dir(args)
    table = []
    for mode in (("full", "clock") if args.mode == "both" else (args.mode,)):
        desktop = Desktop()
        try:
            desktop.start_screen_cast(rules=RULES[mode] + [PROGRAM_RULE])
            animation = Animation(desktop, mode)
            engine = desktop.engine_args()
            profile = tempfile.mkdtemp(dir=desktop.home)
            compared = {
                "korvel-meet": ([os.path.join(bin_dir, "korvel-meet"),
                                 "korvelmeet://meet.korvel.ru/share_call.html?rate=%d" % args.rate,
                                 "--webEngineArgs"] + engine, {}),
                "chromium": ([chromium, "--ozone-platform=wayland", "--use-fake-ui-for-media-stream",
                              "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check",
                              "--password-store=basic", "--app=%s?rate=%d" % (PAGE, args.rate)] +
                             (["--no-sandbox"] if os.geteuid() == 0 else []) + engine, {}),
            }
            results = {name: [] for name in compared}
            for i in range(args.runs):
                for name, (command, env) in compared.items():
                    result = one_share(desktop, animation, command, env, args.warm_up, args.seconds, args.threads)
                    results[name].append(result)
                    print("  %s run %d %-11s CPU %.3f cores  %.1f fps  delay %.0f ms  PSS %.0f MiB" %
                          ((mode, i + 1, name) + result), flush=True)
            animation.close()
        finally:
            desktop.close()
        for name, runs in results.items():
            table.append((mode, name) + tuple(statistics.median(r[k] for r in runs) for k in range(4)))
    print("\n%d cores, the page asking %d frames a second, %d runs each, %g s measured after %g s, medians:" %
          (os.cpu_count(), args.rate, args.runs, args.seconds, args.warm_up))
    print("| screen | program | CPU (cores) | frames/s at the far end | delay | PSS |")
    print("|---|---|---|---|---|---|")
    for mode, name, cpu, rate, delay, pss in table:
        print("| %s | %s | %.3f | %.1f | %.0f ms | %.0f MiB |" % (mode, name, cpu, rate, delay, pss))
    by = {(mode, name): row for mode, name, *row in table}
    for mode in sorted({m for m, _ in by}):
        ours, theirs = by[(mode, "korvel-meet")], by[(mode, "chromium")]
        print("%s: CPU %.2f×, frames %.2f×, delay %+.0f ms, PSS %+.0f MiB" %
              (mode, ours[0] / theirs[0], ours[1] / theirs[1], ours[2] - theirs[2], ours[3] - theirs[3]))


if __name__ == "__main__":
    main()
