#!/usr/bin/python3
"""Benchmark (not a test): the program's own memory over a long day of events.

korvel-meet runs the tests' day page (tests/e2e/webapp/day.html) on a desktop
with a window manager, a tray watcher and a notification server (dunst). The
script drives, interleaved: 1 000 page notifications (each shown, then closed on
the desktop, every other one clicked first), 1 000 Control+Shift chords (XTEST), 200
hand-overs of links (a second `korvel-meet <link>`) and 50 reloads of the page.
After the first 45 events, and after every further 225 (each time at the same
point of the mix, 3 s after a reload), it reads the program's own process (the
browser process, not the engine's renderer): its PSS and the resident size of
its malloc heap ([heap] and the anonymous mappings of malloc's arenas, from
/proc/<pid>/smaps), and prints them as a table.

Usage: bench/day.py [--scale F] [--heaptrack FILE] [--build-dir DIR] [--no-build]
(--scale 0.1 runs a tenth of every kind of event. --heaptrack attaches heaptrack
to the program after the first reading and writes its record to FILE.zst:
what the events allocated and never freed is then in `heaptrack_print -l`.)
"""
import argparse
import contextlib
import os
import subprocess
import sys
import time

import bench_build
sys.path.insert(0, os.path.join(bench_build.SOURCE_DIR, "tests", "e2e"))
from harness import Desktop, wait_until  # noqa: E402
from mic_latency import XTestKeyboard  # noqa: E402
from startup import one_run_process, pss_kib  # noqa: E402

DAY = "korvelmeet://meet.korvel.ru/day.html"


def memory_kib(pid):
    """PSS, and the resident kB of the [heap] mapping and of the anonymous read-write mappings
    (malloc's other arenas and its large blocks), of one process."""
    heap = anonymous = 0
    current = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            words = line.split()
            if "-" in words[0] and len(words[0]) > 10 and ":" not in words[0]:
                # A mapping's first line: address range, permissions, offset, device, inode, [name].
                name = words[5] if len(words) > 5 else ""
                current = "heap" if name == "[heap]" else ("anonymous" if not name and words[1].startswith("rw") else None)
            elif words[0] == "Rss:" and current:
                if current == "heap":
                    heap += int(words[1])
                else:
                    anonymous += int(words[1])
    return pss_kib(pid), heap, anonymous


class Day:
    def __init__(self, desktop, program, bin_dir, page=DAY):
        self.desktop = desktop
        self.page = page
        self.program = program
        self.bin_dir = bin_dir
        self.keyboard = XTestKeyboard(desktop.env["DISPLAY"])
        self.commands = 0
        self.notifications = 0
        self.chords = 0
        self.handovers = 0

    def command(self, name):
        self.commands = int(self.desktop._server("/control/command", name))

    def count(self, kind):
        return len(self.desktop.reports(kind))

    def notification(self):
        """One page notification, shown, then clicked (odd ones) or closed on the desktop."""
        self.notifications += 1
        before = self.count("dayShown")
        self.command("notify")
        if not wait_until(lambda: self.count("dayShown") > before, 30, 0.01):
            raise RuntimeError("notification %d was not shown" % self.notifications)
        if self.notifications % 2:
            clicked = self.count("dayClicked")
            self.desktop.invoke_first_notification()
            if not wait_until(lambda: self.count("dayClicked") > clicked, 10, 0.01):
                raise RuntimeError("the click on notification %d did not reach the page" % self.notifications)
        # Clicked or not, it is then closed on the desktop (dunst keeps a clicked one open).
        if self.desktop.displayed_notifications():
            subprocess.check_call(["dunstctl", "close"], env=self.desktop.env)
        if not wait_until(lambda: self.desktop.displayed_notifications() == 0, 10, 0.05):
            raise RuntimeError("notification %d stayed on the desktop" % self.notifications)

    def chord(self):
        self.chords += 1
        self.keyboard.chord()
        if not wait_until(lambda: self.count("dayToggle") >= self.chords, 10, 0.005):
            raise RuntimeError("chord %d did not reach the page" % self.chords)

    def handover(self):
        self.handovers += 1
        before = self.count("dayLoaded")
        link = "%s%sh=%d" % (self.page, "&" if "?" in self.page else "?", self.handovers)
        subprocess.run([os.path.join(self.bin_dir, "korvel-meet"), link],
                       env=self.desktop.env, capture_output=True, timeout=20)
        if not wait_until(lambda: self.count("dayLoaded") > before, 30, 0.01):
            raise RuntimeError("hand-over %d loaded no page" % self.handovers)

    def reload(self):
        before = self.count("dayLoaded")
        self.command("reload")
        if not wait_until(lambda: self.count("dayLoaded") > before, 30, 0.01):
            raise RuntimeError("the page did not reload")


@contextlib.contextmanager
def running_day(bin_dir, page=DAY):
    """A desktop with a window manager, a tray watcher and a notification server (dunst), and
    korvel-meet on the day page, loaded: (desktop, process, Day). All of it ends with the block."""
    desktop = Desktop()
    try:
        desktop.start_window_manager()
        desktop.start_status_notifier_watcher()
        desktop.start_notification_server()
        command = [os.path.join(bin_dir, "korvel-meet"), page, "--webEngineArgs"] + desktop.engine_args()
        with one_run_process(desktop, command) as process:
            if not wait_until(lambda: desktop.reports("dayLoaded"), 60):
                raise RuntimeError("the day page did not load")
            yield desktop, process, Day(desktop, process, bin_dir, page)
    finally:
        desktop.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--heaptrack", help="attach heaptrack after the first reading, recording to this file")
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    bin_dir = bench_build.bin_dir(args)
    rows = []
    with running_day(bin_dir) as (desktop, process, day):
        # Blocks of 45 events in a fixed mix: 20 notifications, 20 chords, 4 hand-overs, 1 reload.
        block = [day.notification, day.chord] * 20 + [day.handover] * 4 + [day.reload]
        events = 0

        def run_block():
            nonlocal events
            for step in block:
                step()
                events += 1

        def reading():
            # Each at the same point of the mix (after a reload), once the page has settled.
            time.sleep(3)
            rows.append((events,) + memory_kib(process.pid))
            print("  %d events: PSS %d kB, heap %d kB, anonymous %d kB" % rows[-1], flush=True)
        # One block first, so that what is made once (a connection, a cache) is made.
        run_block()
        reading()
        tracker = None
        if args.heaptrack:
            tracker = subprocess.Popen(["heaptrack", "-o", args.heaptrack, "-p", str(process.pid)],
                                       env=desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(10)  # gdb injects it
        for i in range(round(50 * args.scale) - 1):
            run_block()
            if (i + 1) % 5 == 0:
                reading()
        if rows[-1][0] != events:
            reading()
        if tracker:
            # Stopped as it is: what the events left allocated is what the record calls leaked.
            process.kill()
            tracker.wait(120)
    print("\nThe program's own process over the day (%d cores): %d notifications, %d chords, %d hand-overs, %d reloads"
          % (os.cpu_count(), day.notifications, day.chords, day.handovers, round(50 * args.scale)))
    print("| events | PSS | heap ([heap] resident) | other anonymous resident |")
    print("|---|---|---|---|")
    for events, pss, heap, anonymous in rows:
        print("| %d | %.1f MiB | %.1f MiB | %.1f MiB |" % (events, pss / 1024, heap / 1024, anonymous / 1024))
    first, last = rows[0], rows[-1]
    print("\nGrowth over the day: PSS %+.2f MiB, heap %+.2f MiB, other anonymous %+.2f MiB"
          % ((last[1] - first[1]) / 1024, (last[2] - first[2]) / 1024, (last[3] - first[3]) / 1024))


if __name__ == "__main__":
    main()
