#!/usr/bin/python3
"""A stand-in back end of the GlobalShortcuts portal
(org.freedesktop.impl.portal.GlobalShortcuts), for the real portal front-end
(xdg-desktop-portal) to use in place of GNOME's, whose dialog cannot be
answered headless. It keeps the back end's contract and order: CreateSession
gets the application id the front-end determined (the program's Registry
call) and exports the session object; BindShortcuts answers as GNOME's does
once the person has chosen: with "add", response 0 and the shortcuts with
their trigger descriptions; with "cancel", response 1 and nothing. A key
press is Activated, then Deactivated at its release.

    shortcuts_portal_backend.py DBUS_NAME add|cancel

Prints "READY" once it owns DBUS_NAME, "SESSION <app id> <session>" and
"BIND <id>\t<description>". The test presses a bound shortcut with
org.korvel.test.Portal.Activate(id) on /org/korvel/test."""
import sys
import time

from gi.repository import Gio, GLib

IMPL = """<node><interface name="org.freedesktop.impl.portal.GlobalShortcuts">
<method name="CreateSession"><arg type="o" direction="in"/><arg type="o" direction="in"/><arg type="s" direction="in"/>
<arg type="a{sv}" direction="in"/><arg type="u" direction="out"/><arg type="a{sv}" direction="out"/></method>
<method name="BindShortcuts"><arg type="o" direction="in"/><arg type="o" direction="in"/>
<arg type="a(sa{sv})" direction="in"/><arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
<arg type="u" direction="out"/><arg type="a{sv}" direction="out"/></method>
<method name="ListShortcuts"><arg type="o" direction="in"/><arg type="o" direction="in"/>
<arg type="u" direction="out"/><arg type="a{sv}" direction="out"/></method>
<signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
<signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
<signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
<property name="version" type="u" access="read"/>
</interface></node>"""
SESSION = """<node><interface name="org.freedesktop.impl.portal.Session">
<method name="Close"/><signal name="Closed"/><property name="version" type="u" access="read"/>
</interface></node>"""
CONTROL = """<node><interface name="org.korvel.test.Portal">
<method name="Activate"><arg type="s" direction="in"/></method>
</interface></node>"""
PATH = "/org/freedesktop/portal/desktop"
TRIGGER = "Shift+Ctrl+M"  # as GNOME describes the trigger the person added
name, mode = sys.argv[1], sys.argv[2]
state = {"connection": None, "sessions": {}, "bound": {}}


def impl_call(connection, sender, path, interface, method, params, invocation):
    if method == "CreateSession":
        handle, session, app_id, options = params.unpack()
        node = Gio.DBusNodeInfo.new_for_xml(SESSION).interfaces[0]
        registration = connection.register_object(session, node, session_call, lambda *a: GLib.Variant("u", 1), None)
        state["sessions"][session] = registration
        print("SESSION %s %s" % (app_id, session), flush=True)
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {})))
    elif method == "BindShortcuts":
        handle, session, shortcuts, parent, options = params.unpack()
        for sid, props in shortcuts:
            print("BIND %s\t%s" % (sid, props.get("description", "")), flush=True)
        if mode == "cancel":
            invocation.return_value(GLib.Variant("(ua{sv})", (1, {})))
            return
        bound = [(sid, {"description": GLib.Variant("s", props.get("description", "")),
                        "trigger_description": GLib.Variant("s", TRIGGER)}) for sid, props in shortcuts]
        state["bound"][session] = [sid for sid, _ in shortcuts]
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})))
    else:
        invocation.return_value(GLib.Variant("(ua{sv})", (0, {"shortcuts": GLib.Variant("a(sa{sv})", [])})))


def session_call(connection, sender, path, interface, method, params, invocation):
    registration = state["sessions"].pop(path, None)
    if registration:
        connection.unregister_object(registration)
    print("CLOSED " + path, flush=True)
    invocation.return_value(None)


def control_call(connection, sender, path, interface, method, params, invocation):
    shortcut = params.unpack()[0]
    for session, shortcuts in state["bound"].items():
        if shortcut in shortcuts and session in state["sessions"]:
            for signal in ("Activated", "Deactivated"):
                connection.emit_signal(None, PATH, "org.freedesktop.impl.portal.GlobalShortcuts", signal,
                                       GLib.Variant("(osta{sv})", (session, shortcut, int(time.time() * 1e6), {})))
    invocation.return_value(None)


def bus_acquired(connection, _):
    state["connection"] = connection
    connection.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(IMPL).interfaces[0], impl_call,
                               lambda *a: GLib.Variant("u", 1), None)
    connection.register_object("/org/korvel/test", Gio.DBusNodeInfo.new_for_xml(CONTROL).interfaces[0],
                               control_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, bus_acquired,
                 lambda c, n: print("READY", flush=True), None)
GLib.MainLoop().run()
