#!/usr/bin/env python3
"""Benchmark (not a test): latency of the microphone cycle of the real program.

1. From the X key event of the Control+Shift chord to the page's
   toggleAudioFromApp running (the page stamps Date.now(); same clock).
2. From the page's report (stamped just before micStatusHandler is called)
   to the tray icon changing, seen by polling screenshots of the tray (so
   this figure is bounded below by the screenshot interval, about 30-60 ms).

Usage: bench/mic_latency.py [rounds]   (after scripts/test or a default build)
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Desktop, wait_until  # noqa: E402


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    desktop = Desktop()
    try:
        desktop.start_tray()
        program = desktop.start()
        program.wait_for_line("WebView Console: Media permissions script injected", 60)
        wait_until(lambda: desktop.red_pixels_in_tray() > 20, 10)
        to_page, to_icon = [], []
        for i in range(rounds):
            before = len(desktop.reports("toggledAt"))
            muted_before = desktop.red_pixels_in_tray() > 20
            pressed = time.time() * 1000
            desktop.xdotool("keydown", "Control_L", "keydown", "Shift_L", "keyup", "Shift_L", "keyup", "Control_L")
            wait_until(lambda: len(desktop.reports("toggledAt")) > before, 10, 0.01)
            stamp = desktop.reports("toggledAt")[-1]["value"]
            to_page.append(stamp["at"] - pressed)
            wait_until(lambda: (desktop.red_pixels_in_tray() > 20) != muted_before, 10, 0.0)
            to_icon.append(time.time() * 1000 - stamp["at"])
            time.sleep(0.2)
        print("rounds: %d" % rounds)
        print("chord -> page toggle: median %.1f ms (min %.1f, max %.1f)" %
              (statistics.median(to_page), min(to_page), max(to_page)))
        print("page report -> tray icon: median %.1f ms (min %.1f, max %.1f; includes screenshot polling)" %
              (statistics.median(to_icon), min(to_icon), max(to_icon)))
    finally:
        desktop.close()


if __name__ == "__main__":
    main()
