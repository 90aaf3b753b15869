"""Reads what an X screen shows: pixels of the root window, as a person sees
them (Xvfb has no compositor, so the root window's image is the screen).

One X connection is kept for every read, so polling a pixel costs a round
trip, not a process start (the start-up benchmark polls with it).
"""
import ctypes
import subprocess

_Z_PIXMAP = 2
_ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)
_IS_VIEWABLE = 2

# A window may go between listing it and asking for it: Xlib's default error
# handler would end the process for that, this one ignores the error.
_ERROR_HANDLER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_errors = _ERROR_HANDLER_TYPE(lambda display, event: 0)


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class Screen:
    def __init__(self, display_name):
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler.argtypes = [_ERROR_HANDLER_TYPE]
        x11.XSetErrorHandler.restype = ctypes.c_void_p
        x11.XSetErrorHandler(_ignore_errors)
        self._x11 = x11
        self._display = x11.XOpenDisplay(display_name.encode())
        if not self._display:
            raise RuntimeError("cannot open display " + display_name)
        self._root = x11.XDefaultRootWindow(self._display)

    def pixels(self, x, y, width, height):
        """The (r, g, b) of each pixel of the rectangle, row by row (24-bit TrueColor screens)."""
        image = self._x11.XGetImage(self._display, self._root, x, y, width, height, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return []
        try:
            out = []
            for row in range(height):
                for column in range(width):
                    p = self._x11.XGetPixel(image, column, row)
                    out.append(((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF))
            return out
        finally:
            self._x11.XDestroyImage(image)

    def largest_window(self, min_area=10000):
        """(x, y, width, height) of the largest viewable top-level window (a window manager's frame
        where one runs), or None while there is none of at least `min_area` pixels."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self._x11.XQueryTree(self._display, self._root, ctypes.byref(root), ctypes.byref(parent),
                                    ctypes.byref(children), ctypes.byref(count)):
            return None
        best = None
        try:
            for i in range(count.value):
                a = _WindowAttributes()
                if not self._x11.XGetWindowAttributes(self._display, children[i], ctypes.byref(a)):
                    continue
                if a.map_state == _IS_VIEWABLE and a.width * a.height >= min_area and \
                        (best is None or a.width * a.height > best[2] * best[3]):
                    best = (a.x, a.y, a.width, a.height)
        finally:
            if children:
                self._x11.XFree(children)
        return best

    def window_centre(self):
        """The (r, g, b) at the centre of the largest window, or None while there is none."""
        window = self.largest_window()
        if not window:
            return None
        x, y, width, height = window
        return self.pixel(x + width // 2, y + height // 2)

    def pixel(self, x, y):
        found = self.pixels(x, y, 1, 1)
        return found[0] if found else None

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None


def close_to(colour, expected, tolerance=6):
    """Whether two (r, g, b) colours differ by at most `tolerance` in each channel."""
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def png_rows(path):
    """A PNG's pixels as rows of (r, g, b), read with ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout
    width, height = (int(n) for n in size.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def region_of(rows, colour, step=2):
    """The bounding box (left, top, right, bottom) of the pixels of `colour`, or None."""
    xs, ys = [], []
    for y in range(0, len(rows), step):
        for x in range(0, len(rows[y]), step):
            if close_to(rows[y][x], colour):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def title_bar_above(rows, content, background, skip=()):
    """What a window's title bar shows above its `content` box (left, top, right, bottom): a band at
    least 20 pixels tall right above the content, not of the desktop's `background`, with light marks (the buttons' glyphs) at its right end. None when the
    rows above the content are the desktop (no frame). `skip`: (left, right) spans of the band that
    something else covers (a notification). Returns (band height, light pixels at the right end)."""
    left, top, right, _ = content
    columns = [x for x in range(left + 4, right - 4, 8) if not any(a <= x <= b for a, b in skip)]
    height = 0
    for y in range(top - 1, max(top - 60, -1), -1):
        row = rows[y]
        framed = sum(1 for x in columns if not close_to(row[x], background, 12))
        if framed < len(columns) * 0.9:
            break
        height += 1
    if height < 20:
        return None
    marks = sum(1 for y in range(top - height, top) for x in range(right - 120, right) if min(rows[y][x]) > 120)
    return height, marks
