#!/usr/bin/python3
"""A stand-in logind on a private system bus, speaking the parts of the real
interfaces the program uses: the manager's GetSessionByPID, Inhibit (a
descriptor whose closing ends the lock) and PrepareForSleep, and the session's
Lock, Unlock and LockedHint. The test drives it through
org.korvel.test.Logind (Lock, Unlock, SetLockedHint, Sleep). Prints "READY"
once it owns org.freedesktop.login1, "INHIBIT <what> <mode> <who>" for each
lock taken and "RELEASED <what>" when the program closes it."""
import os

from gi.repository import Gio, GLib

MANAGER_XML = """<node>
<interface name="org.freedesktop.login1.Manager">
<method name="GetSessionByPID"><arg type="u" direction="in"/><arg type="o" direction="out"/></method>
<method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="h" direction="out"/></method>
<signal name="PrepareForSleep"><arg type="b"/></signal>
</interface>
<interface name="org.korvel.test.Logind">
<method name="Lock"/><method name="Unlock"/>
<method name="SetLockedHint"><arg type="b" direction="in"/></method>
<method name="Sleep"><arg type="b" direction="in"/></method>
</interface></node>"""
SESSION_XML = """<node><interface name="org.freedesktop.login1.Session">
<signal name="Lock"/><signal name="Unlock"/>
<property name="LockedHint" type="b" access="read"/>
</interface></node>"""
MANAGER = "/org/freedesktop/login1"
SESSION = "/org/freedesktop/login1/session/_32"
state = {"hint": False}


def released(fd, condition, what):
    print("RELEASED %s" % what, flush=True)
    os.close(fd)
    return False


def manager_call(connection, sender, path, interface, method, params, invocation):
    if method == "GetSessionByPID":
        invocation.return_value(GLib.Variant("(o)", (SESSION,)))
    elif method == "Inhibit":
        what, who, why, mode = params.unpack()
        read_end, write_end = os.pipe()
        fds = Gio.UnixFDList.new()
        fds.append(write_end)
        os.close(write_end)
        GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, read_end, GLib.IOCondition.HUP | GLib.IOCondition.IN,
                              released, what)
        print("INHIBIT %s %s %s" % (what, mode, who), flush=True)
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)
    elif method in ("Lock", "Unlock"):
        connection.emit_signal(None, SESSION, "org.freedesktop.login1.Session", method, None)
        invocation.return_value(None)
    elif method == "SetLockedHint":
        state["hint"] = params.unpack()[0]
        connection.emit_signal(None, SESSION, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                               GLib.Variant("(sa{sv}as)", ("org.freedesktop.login1.Session",
                                                           {"LockedHint": GLib.Variant("b", state["hint"])}, [])))
        invocation.return_value(None)
    elif method == "Sleep":
        connection.emit_signal(None, MANAGER, "org.freedesktop.login1.Manager", "PrepareForSleep",
                               GLib.Variant("(b)", params.unpack()))
        invocation.return_value(None)


def session_property(connection, sender, path, interface, name):
    return GLib.Variant("b", state["hint"])


def bus_acquired(connection, name):
    manager = Gio.DBusNodeInfo.new_for_xml(MANAGER_XML)
    for interface in manager.interfaces:
        connection.register_object(MANAGER, interface, manager_call, None, None)
    session = Gio.DBusNodeInfo.new_for_xml(SESSION_XML)
    connection.register_object(SESSION, session.interfaces[0], None, session_property, None)


Gio.bus_own_name(Gio.BusType.SYSTEM, "org.freedesktop.login1", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, lambda c, n: print("READY", flush=True), None)
GLib.MainLoop().run()
