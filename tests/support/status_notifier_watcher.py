#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher (with a host) on the session bus, speaking
the real protocol: items register with RegisterStatusNotifierItem, and the
watcher says a host is there, so Qt shows its tray item over D-Bus. Prints
"READY" once it owns org.kde.StatusNotifierWatcher, "ITEM <service> <path>" for
each item, and "NEWICON <service> <unix time in µs>" for each NewIcon signal."""
import time

from gi.repository import Gio, GLib

XML = """<node><interface name="org.kde.StatusNotifierWatcher">
<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
<property name="RegisteredStatusNotifierItems" type="as" access="read"/>
<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
<property name="ProtocolVersion" type="i" access="read"/>
<signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
<signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
<signal name="StatusNotifierHostRegistered"/>
</interface></node>"""
items = []


def on_new_icon(connection, sender, path, interface, signal, params):
    print("NEWICON %s %d" % (sender, int(time.time() * 1e6)), flush=True)


def call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        name = params.unpack()[0]
        # An item names its bus service, or only its object path (then the sender is the service).
        service, item_path = (sender, name) if name.startswith("/") else (name, "/StatusNotifierItem")
        items.append(service + item_path)
        connection.signal_subscribe(service if not service.startswith(":") else sender,
                                    "org.kde.StatusNotifierItem", "NewIcon", None, None,
                                    Gio.DBusSignalFlags.NONE, on_new_icon)
        connection.emit_signal(None, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                               "StatusNotifierItemRegistered", GLib.Variant("(s)", (service + item_path,)))
        print("ITEM %s %s" % (service, item_path), flush=True)
    invocation.return_value(None)


def get_property(connection, sender, path, interface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def bus_acquired(connection, name):
    node = Gio.DBusNodeInfo.new_for_xml(XML)
    connection.register_object("/StatusNotifierWatcher", node.interfaces[0], call, get_property, None)


Gio.bus_own_name(Gio.BusType.SESSION, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
                 bus_acquired, lambda c, n: print("READY", flush=True), None)
GLib.MainLoop().run()
