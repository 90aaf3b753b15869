#!/usr/bin/python3
"""What the screen-sharing benchmark shows: a Wayland window (GTK 3) redrawn 30 times a second,
either a large part of the screen ("full": moving bars over all of the window) or a small clock ("clock": 300x100, the
rest of the screen still; the benchmark's desktop places either at the top left). Both draw the marker the page reads, a grey square at (32..96, 32..96)
of the screen whose level (0..15) steps each frame, and print "DRAWN <level> <epoch ms>" for each.
Usage: screen_animation.py full|clock"""
import sys
import time

import gi
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

MODE = sys.argv[1]
GLib.set_prgname("korvel-animation")
window = Gtk.Window(title="animation")
area = Gtk.DrawingArea()
window.add(area)
frame = [0]


def draw(widget, cr):
    n = frame[0]
    width, height = widget.get_allocated_width(), widget.get_allocated_height()
    if MODE == "full":
        for i in range(0, width, 120):
            shade = ((i // 120 + n) % 8) / 8.0
            cr.set_source_rgb(shade, 0.3, 1.0 - shade)
            cr.rectangle(i, 0, 120, height)
            cr.fill()
    else:
        cr.set_source_rgb(0.95, 0.95, 0.95)
        cr.paint()
        cr.set_source_rgb(0.1, 0.1, 0.1)
        cr.select_font_face("monospace")
        cr.set_font_size(28)
        cr.move_to(104, 60)
        cr.show_text(time.strftime("%H:%M:%S") + ".%02d" % (n % 100))
    level = n % 16
    grey = (level * 16 + 8) / 255.0
    cr.set_source_rgb(grey, grey, grey)
    # The window's own top left is the screen's (the benchmark's desktop places it there).
    cr.rectangle(32, 32, 64, 64)
    cr.fill()
    print("DRAWN %d %.1f" % (level, time.time() * 1000), flush=True)


def tick():
    frame[0] += 1
    area.queue_draw()
    return True


area.connect("draw", draw)
window.connect("destroy", Gtk.main_quit)
window.show_all()
GLib.timeout_add(33, tick)
Gtk.main()
