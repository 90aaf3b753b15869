#!/usr/bin/python3
"""Benchmark (not a test): latency of the microphone cycle of the real program.

One persistent XTEST client presses the Control+Shift chord N times (100 by
default), each after the previous cycle has ended. For each chord:

1. key event -> page: from the raw key event's arrival in the program (its
   wall-clock stamp, in the --verbose line "Control+Shift: onHotkey sent for
   the key event of N µs") to the test page's toggleAudioFromApp running
   (the page stamps performance.timeOrigin + performance.now()).
2. page report -> tray icon: from that page stamp, taken just before the page
   calls micStatusHandler, to the StatusNotifierItem's NewIcon signal reaching
   the stand-in watcher on the session bus (stamped there with the wall clock).

Usage: bench/mic_latency.py [--chords N] [--build-dir DIR] [--no-build]
"""
import argparse
import ctypes
import os
import statistics
import sys
import time

import bench_build
sys.path.insert(0, os.path.join(bench_build.SOURCE_DIR, "tests", "e2e"))
from harness import Desktop, wait_until  # noqa: E402

CHORD_LINE = "Control+Shift: onHotkey sent for the key event of "


class XTestKeyboard:
    """One X client that stays connected for every key event it makes."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display_name.encode())
        if not self.display:
            raise RuntimeError("cannot open display " + display_name)

    def code(self, name):
        return self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))

    def chord(self):
        control, shift = self.code("Control_L"), self.code("Shift_L")
        for code, down in ((control, 1), (shift, 1), (shift, 0), (control, 0)):
            self.xtst.XTestFakeKeyEvent(self.display, code, down, 0)
            self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def summary(name, values):
    values = sorted(values)
    p90 = values[min(len(values) - 1, int(len(values) * 0.9))]
    return "%s: median %.2f ms, 90th percentile %.2f ms (min %.2f, max %.2f)" % (
        name, statistics.median(values), p90, values[0], values[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--chords", type=int, default=100)
    bench_build.add_arguments(parser)
    args = parser.parse_args()
    program_path = os.path.join(bench_build.bin_dir(args), "korvel-meet")
    desktop = Desktop()
    keyboard = None
    try:
        desktop.start_status_notifier_watcher()
        program = desktop.start("--verbose", program=program_path)
        program.wait_for_line("WebView Console: Media permissions script injected", 60)
        new_icons = lambda: [l for l in list(desktop.watcher_lines) if l.startswith("NEWICON ")]
        if not wait_until(lambda: desktop.status_notifier_items(), 20):
            raise RuntimeError("the program's tray item did not register")
        keyboard = XTestKeyboard(desktop.env["DISPLAY"])
        time.sleep(1)
        for _ in range(args.chords):
            icons = len(new_icons())
            keyboard.chord()
            if not wait_until(lambda: len(new_icons()) > icons, 10, 0.002):
                raise RuntimeError("the tray icon did not change after a chord")
            time.sleep(0.1)
        host = [int(l.split(CHORD_LINE, 1)[1].split()[0]) for l in program.lines() if CHORD_LINE in l]
        page = sorted(r["value"]["at"] * 1000 for r in desktop.reports("toggledAt"))
        icon = [int(l.split()[2]) for l in new_icons()][-args.chords:]
        if not (len(host) == len(page) == args.chords):
            raise RuntimeError("%d chords, %d key events stamped, %d toggles" % (args.chords, len(host), len(page)))
        to_page = [(p - h) / 1000 for h, p in zip(host, page)]
        to_icon = [(i - p) / 1000 for p, i in zip(page, icon)]
    finally:
        if keyboard:
            keyboard.close()
        desktop.close()
    print("%d chords from one XTEST client, %d cores" % (args.chords, os.cpu_count()))
    print(summary("key event -> page toggle", to_page))
    print(summary("page report -> tray icon (NewIcon)", to_icon))


if __name__ == "__main__":
    main()
