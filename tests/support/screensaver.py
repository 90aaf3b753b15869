#!/usr/bin/python3
"""A stand-in screen saver service (org.freedesktop.ScreenSaver) on the session
bus, speaking the real interface's Inhibit and UnInhibit. Prints "READY" once
it owns the name, "INHIBIT <cookie> <application>\t<reason>" and
"UNINHIBIT <cookie>" for each call."""
from gi.repository import Gio, GLib

XML = """<node><interface name="org.freedesktop.ScreenSaver">
<method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="u" direction="out"/></method>
<method name="UnInhibit"><arg type="u" direction="in"/></method>
<signal name="ActiveChanged"><arg type="b"/></signal>
</interface></node>"""
cookies = iter(range(1000, 2000))


def call(connection, sender, path, interface, method, params, invocation):
    if method == "Inhibit":
        application, reason = params.unpack()
        cookie = next(cookies)
        print("INHIBIT %d %s\t%s" % (cookie, application, reason), flush=True)
        invocation.return_value(GLib.Variant("(u)", (cookie,)))
        return
    print("UNINHIBIT %d" % params.unpack()[0], flush=True)
    invocation.return_value(None)


def bus_acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    for path in ("/org/freedesktop/ScreenSaver", "/ScreenSaver"):
        connection.register_object(path, node.interfaces[0], call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.ScreenSaver", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, lambda c, n: print("READY", flush=True), None)
GLib.MainLoop().run()
