#!/usr/bin/python3
"""Clicks the screen of a headless GNOME Shell at X Y, as a person's mouse does: through mutter's
remote-desktop interface (a session on this connection; it ends when the script does).
Usage: pointer_click.py X Y [--move-only]"""
import sys
import time

from gi.repository import Gio, GLib

BUTTON_LEFT = 272  # BTN_LEFT
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, args=None):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args, None, 0, 10000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop", "CreateSession").unpack()[0]
interface = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, interface, "Start")
time.sleep(0.3)
# To the top left corner first (the pointer stops at the screen's edge), then to the point.
call(session, interface, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (-20000.0, -20000.0)))
call(session, interface, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (float(sys.argv[1]), float(sys.argv[2]))))
time.sleep(0.3)
try:
    if "--move-only" not in sys.argv:
        call(session, interface, "NotifyPointerButton", GLib.Variant("(ib)", (BUTTON_LEFT, True)))
        time.sleep(0.05)
        call(session, interface, "NotifyPointerButton", GLib.Variant("(ib)", (BUTTON_LEFT, False)))
        time.sleep(0.3)
    call(session, interface, "Stop")
except GLib.Error:
    pass  # the click ended this session too (the desktop's stop ends every sharing session)
