#!/usr/bin/python3
"""A stand-in portal front-end offering org.freedesktop.portal.GlobalShortcuts
on the session bus, with the real Request/Response flow: each call returns
the request object named by the caller's handle_token and answers later with
a Response signal on it. Prints "READY", then "SESSION <handle>" and
"BOUND <id>\t<description>\t<preferred trigger>". The test presses the
shortcut with org.korvel.test.Portal.Activate(id) on /org/korvel/test.
With --binds-nothing it answers BindShortcuts as KDE Plasma 5.27's portal does
for a program it cannot name: response 0 and an empty list."""
import sys
import time

from gi.repository import Gio, GLib

PORTAL = """<node><interface name="org.freedesktop.portal.GlobalShortcuts">
<method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
<method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
<arg type="s" direction="in"/><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
<method name="ListShortcuts"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
<arg type="o" direction="out"/></method>
<signal name="Activated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
<signal name="Deactivated"><arg type="o"/><arg type="s"/><arg type="t"/><arg type="a{sv}"/></signal>
<signal name="ShortcutsChanged"><arg type="o"/><arg type="a(sa{sv})"/></signal>
<property name="version" type="u" access="read"/>
</interface></node>"""
CONTROL = """<node><interface name="org.korvel.test.Portal">
<method name="Activate"><arg type="s" direction="in"/></method>
</interface></node>"""
state = {"connection": None, "session": None}


def request_path(sender, token):
    return "/org/freedesktop/portal/desktop/request/%s/%s" % (sender[1:].replace(".", "_"), token)


def respond_later(path, response, results):
    def emit():
        state["connection"].emit_signal(None, path, "org.freedesktop.portal.Request", "Response",
                                        GLib.Variant("(ua{sv})", (response, results)))
        return False
    GLib.timeout_add(50, emit)


def portal_call(connection, sender, path, interface, method, params, invocation):
    if method == "CreateSession":
        options = params.unpack()[0]
        token = options.get("handle_token", "t")
        session = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            sender[1:].replace(".", "_"), options.get("session_handle_token", "s"))
        state["session"] = session
        print("SESSION " + session, flush=True)
        invocation.return_value(GLib.Variant("(o)", (request_path(sender, token),)))
        respond_later(request_path(sender, token), 0, {"session_handle": GLib.Variant("s", session)})
    elif method == "BindShortcuts":
        session, shortcuts, parent, options = params.unpack()
        token = options.get("handle_token", "t")
        for sid, props in shortcuts:
            print("BOUND %s\t%s\t%s" % (sid, props.get("description", ""), props.get("preferred_trigger", "")),
                  flush=True)
        invocation.return_value(GLib.Variant("(o)", (request_path(sender, token),)))
        bound = [] if "--binds-nothing" in sys.argv else [
            (sid, {"description": GLib.Variant("s", p.get("description", "")),
                   "trigger_description": GLib.Variant("s", p.get("preferred_trigger", ""))})
            for sid, p in shortcuts]
        respond_later(request_path(sender, token), 0, {"shortcuts": GLib.Variant("a(sa{sv})", bound)})
    else:
        invocation.return_value(GLib.Variant("(o)", ("/",)))


def control_call(connection, sender, path, interface, method, params, invocation):
    shortcut = params.unpack()[0]
    now = int(time.time() * 1000)
    for signal in ("Activated", "Deactivated"):
        connection.emit_signal(None, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.GlobalShortcuts",
                               signal, GLib.Variant("(osta{sv})", (state["session"], shortcut, now, {})))
    invocation.return_value(None)


def bus_acquired(connection, name):
    state["connection"] = connection
    connection.register_object("/org/freedesktop/portal/desktop", Gio.DBusNodeInfo.new_for_xml(PORTAL).interfaces[0],
                               portal_call, lambda *a: GLib.Variant("u", 1), None)
    connection.register_object("/org/korvel/test", Gio.DBusNodeInfo.new_for_xml(CONTROL).interfaces[0],
                               control_call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, lambda c, n: print("READY", flush=True), None)
GLib.MainLoop().run()
