"""Reads what an X screen shows: pixels of the root window, as a person sees
them (Xvfb has no compositor, so the root window's image is the screen).

One X connection is kept for every read, so polling a pixel costs a round
trip, not a process start (the start-up benchmark polls with it).
"""
import ctypes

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
