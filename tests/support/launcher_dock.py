#!/usr/bin/python3
"""A stand-in dock on the session bus: listens, as docks and panels do, to the
com.canonical.Unity.LauncherEntry "Update" signal from anyone. Prints "READY"
once it listens, then "UPDATE <application> <count type> <count> <count-visible>"
for each signal ("-" for a property not given)."""
from gi.repository import Gio, GLib


def update(connection, sender, path, interface, signal, params):
    if params.get_type_string() != "(sa{sv})":
        print("UPDATE-BAD-SIGNATURE %s" % params.get_type_string(), flush=True)
        return
    application = params.get_child_value(0).get_string()
    properties = params.get_child_value(1)
    count = properties.lookup_value("count", None)
    visible = properties.lookup_value("count-visible", None)
    print("UPDATE %s %s %s %s" % (application,
                                  count.get_type_string() if count is not None else "-",
                                  count.unpack() if count is not None else "-",
                                  str(visible.unpack()).lower() if visible is not None else "-"), flush=True)


bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
bus.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None, None,
                     Gio.DBusSignalFlags.NONE, update)
# A round trip to the bus after the match was sent: the match is in place once it returns.
bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None, None,
              Gio.DBusCallFlags.NONE, -1, None)
print("READY", flush=True)
GLib.MainLoop().run()
