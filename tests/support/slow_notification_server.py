#!/usr/bin/python3
"""A notification server on the session bus that takes its time: each Notify
is answered after DELAY seconds. It prints "READY" once it owns the name, and
"ANSWERED <id>" after each answer. Usage: slow_notification_server.py DELAY"""
import sys
import time

from gi.repository import Gio, GLib

DELAY = float(sys.argv[1])
XML = """<node><interface name="org.freedesktop.Notifications">
<method name="GetCapabilities"><arg direction="out" type="as"/></method>
<method name="Notify"><arg type="s"/><arg type="u"/><arg type="s"/><arg type="s"/><arg type="s"/>
<arg type="as"/><arg type="a{sv}"/><arg type="i"/><arg direction="out" type="u"/></method>
<method name="CloseNotification"><arg type="u"/></method>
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
        print("ANSWERED %d" % counter[0], flush=True)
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
