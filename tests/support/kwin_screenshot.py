"""The whole screen of a KWin session as a PNG, through KWin's own screenshot
service (org.kde.KWin.ScreenShot2, CaptureWorkspace): KWin writes the raw image
into a pipe and answers with its size and format.
    python3 kwin_screenshot.py OUT.png"""
import os
import subprocess
import sys
import threading

from gi.repository import Gio, GLib

# QImage's formats that KWin answers with, as ImageMagick names their bytes in memory (little-endian).
FORMATS = {4: "bgra", 5: "bgra", 6: "bgra"}


def main():
    out = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    fds.append(write_end)
    os.close(write_end)
    chunks = []
    reader = threading.Thread(target=lambda: chunks.append(os.fdopen(read_end, "rb").read()))
    reader.start()
    reply, _ = bus.call_with_unix_fd_list_sync(
        "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
        GLib.Variant("(a{sv}h)", ({"native-resolution": GLib.Variant("b", True)}, 0)), None, 0, 20000, fds, None)
    # The list's own copy of the write end, closed: the pipe ends when KWin closes its copy.
    for fd in fds.steal_fds():
        os.close(fd)
    reader.join(20)
    results = reply.unpack()[0]
    width, height, stride = results["width"], results["height"], results["stride"]
    raw = chunks[0] if chunks else b""
    rows = b"".join(raw[y * stride:y * stride + width * 4] for y in range(height))
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "-depth", "8",
                    "%s:-" % FORMATS.get(results.get("format"), "bgra"), "-alpha", "off", out],
                   input=rows, check=True)


if __name__ == "__main__":
    main()
