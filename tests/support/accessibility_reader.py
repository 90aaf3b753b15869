"""Reads what a screen reader reads, over AT-SPI, as Orca would: run with
/usr/bin/python3 (pyatspi) in the desktop's environment.

    accessibility_reader.py tree APPLICATION
        prints the application's tree as one JSON line: each node's role,
        name, value (progress bars and the like), whether it is focused, and
        its children
    accessibility_reader.py events EVENT SECONDS
        prints READY, then a JSON line (role, name, value) for each event of
        that kind ("object:state-changed:focused" for an object that gains
        the focus, "object:property-change:accessible-value" for a value
        that moved), for SECONDS
    accessibility_reader.py press APPLICATION NAME
        presses the application's button named or labelled NAME (its first
        action, as a screen reader's user does); prints true when there was one
    accessibility_reader.py where APPLICATION NAME
        prints the screen rectangle [x, y, width, height] of that button as a
        JSON line, or null (for buttons that offer no action to press)
    accessibility_reader.py where-item APPLICATION NAME
        the same for a list item labelled NAME (a chooser's entry, which
        may offer no action: it is clicked where it is)
"""
import json
import sys

import pyatspi
from gi.repository import GLib


def describe(node, depth=0):
    try:
        found = {"role": node.getRoleName(), "name": node.name or "",
                 "focused": node.getState().contains(pyatspi.STATE_FOCUSED)}
        try:
            found["value"] = node.queryValue().currentValue
        except NotImplementedError:
            pass
        if depth < 40:
            found["children"] = [describe(node.getChildAtIndex(i), depth + 1)
                                 for i in range(min(node.childCount, 200))]
        return found
    except Exception as error:  # an object that went while being read
        return {"role": "gone", "name": str(error), "focused": False, "children": []}


def tree(application):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == application:
            print(json.dumps(describe(app)), flush=True)
            return 0
    print(json.dumps(None), flush=True)
    return 0


def buttons(node, name, depth=0, roles=("push button", "button")):
    try:
        # Named by its label: GTK 3 names a button by its mnemonic and label ("_Share Share").
        # "push button" in older AT-SPI, "button" in newer.
        if node.getRoleName() in roles and (node.name == name or any(
                node.getChildAtIndex(i).name == name for i in range(min(node.childCount, 5)))):
            yield node
        if depth < 40:
            for i in range(min(node.childCount, 200)):
                yield from buttons(node.getChildAtIndex(i), name, depth + 1, roles)
    except Exception:  # an object that went while being read
        return


def button_of(application, name, roles=("push button", "button")):
    """The application's first button (or other node of `roles`) named or labelled `name`, or None."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == application:
            return next(buttons(app, name, roles=roles), None)
    return None


def press(application, name, roles=("push button", "button")):
    button = button_of(application, name, roles)
    if button is not None:
        button.queryAction().doAction(0)
    print("true" if button is not None else "false", flush=True)
    return 0


def where(application, name, roles=("push button", "button")):
    button = button_of(application, name, roles)
    box = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS) if button is not None else None
    print(json.dumps([box.x, box.y, box.width, box.height] if box else None), flush=True)
    return 0


def events(kind, seconds):
    def heard(event):
        if kind.startswith("object:state-changed:") and not event.detail1:
            return  # the state went, not came
        said = {"role": event.source.getRoleName(), "name": event.source.name or ""}
        try:
            said["value"] = event.source.queryValue().currentValue
        except NotImplementedError:
            pass
        print(json.dumps(said), flush=True)
    pyatspi.Registry.registerEventListener(heard, kind)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    print("READY", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "tree":
        sys.exit(tree(sys.argv[2]))
    if sys.argv[1] == "press":
        sys.exit(press(sys.argv[2], sys.argv[3]))
    if sys.argv[1] == "where":
        sys.exit(where(sys.argv[2], sys.argv[3]))
    if sys.argv[1] == "where-item":
        sys.exit(where(sys.argv[2], sys.argv[3], ("list item",)))
    sys.exit(events(sys.argv[2], float(sys.argv[3])))
