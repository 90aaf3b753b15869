#!/usr/bin/python3
"""A notification server on the session bus that takes its time: each Notify
is answered after DELAY seconds. It prints "READY" once it owns the name, and
"ANSWERED <id> <what was asked, as JSON>" after each answer. A test presses a
notification's button as a person would with InvokeForTest(id, action key):
the server then sends ActionInvoked. Usage: slow_notification_server.py DELAY"""
import json
import sys
import time

from gi.repository import Gio, GLib

DELAY = float(sys.argv[1])
XML = """<node><interface name="org.freedesktop.Notifications">
<method name="GetCapabilities"><arg direction="out" type="as"/></method>
<method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
<arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg direction="out" type="u"/></method>
<method name="CloseNotification"><arg type="u"/></method>
<method name="InvokeForTest"><arg type="u"/><arg type="s"/></method>
<method name="GetServerInformation"><arg direction="out" type="s"/><arg direction="out" type="s"/>
<arg direction="out" type="s"/><arg direction="out" type="s"/></method>
<signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
<signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
</interface></node>"""
counter = [0]


def call(connection, sender, path, interface, method, params, invocation):
    if method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body"],)))
    elif method == "Notify":
        time.sleep(DELAY)
        counter[0] += 1
        invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        _, _, _, summary, _, actions, hints, timeout = params.unpack()
        asked = {"summary": summary, "actions": actions, "resident": bool(hints.get("resident", False)),
                 "timeout": timeout}
        print("ANSWERED %d %s" % (counter[0], json.dumps(asked, ensure_ascii=False)), flush=True)
    elif method == "InvokeForTest":
        connection.emit_signal(None, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               "ActionInvoked", params)
        invocation.return_value(None)
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("slow", "korvel-tests", "1", "1.2")))
    else:
        invocation.return_value(None)


def acquired(connection, name):
    print("READY", flush=True)


def bus_acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, acquired, None)
GLib.MainLoop().run()
