#!/usr/bin/python3
"""A stand-in GNOME session manager (org.gnome.SessionManager) on the session
bus, speaking the real interface's Inhibit and Uninhibit, which the desktop's
Inhibit portal back end calls; the test desktops run no gnome-session.
Prints "READY" once it owns the name, "INHIBIT <cookie> <flags>\t<reason>"
and "UNINHIBIT <cookie>" for each call."""
from gi.repository import Gio, GLib

XML = """<node><interface name="org.gnome.SessionManager">
<method name="Inhibit"><arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
<arg type="u" direction="in"/><arg type="u" direction="out"/></method>
<method name="Uninhibit"><arg type="u" direction="in"/></method>
<method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
<property name="InhibitedActions" type="u" access="read"/>
</interface></node>"""
cookies = iter(range(1000, 2000))
held = {}


def call(connection, sender, path, interface, method, params, invocation):
    if method == "Inhibit":
        app_id, toplevel, reason, flags = params.unpack()
        cookie = next(cookies)
        held[cookie] = flags
        print("INHIBIT %d %d\t%s" % (cookie, flags, reason), flush=True)
        invocation.return_value(GLib.Variant("(u)", (cookie,)))
    elif method == "Uninhibit":
        cookie = params.unpack()[0]
        held.pop(cookie, None)
        print("UNINHIBIT %d" % cookie, flush=True)
        invocation.return_value(None)
    else:
        flags = params.unpack()[0]
        invocation.return_value(GLib.Variant("(b)", (any(f & flags for f in held.values()),)))


def bus_acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/org/gnome/SessionManager", node.interfaces[0], call,
                               lambda *a: GLib.Variant("u", 0), None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.gnome.SessionManager", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, lambda c, n: print("READY", flush=True), None)
GLib.MainLoop().run()
