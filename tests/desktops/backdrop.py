"""Paints the X screen's root window in one colour, as a desktop's
background setter does: a pixmap of that colour as the root's background
and as its picture for compositing window managers (_XROOTPMAP_ID and
_XSETROOT_ID), kept after this program ends. Run inside the session, with
libX11 through ctypes (the root has no xsetroot):

    python3 backdrop.py 2050a0
"""

import ctypes
import sys

RETAIN_PERMANENT = 1
XA_PIXMAP = 20
PROP_MODE_REPLACE = 0


def main(colour):
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreatePixmap.restype = ctypes.c_ulong
    x.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint,
                                ctypes.c_uint]
    x.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCreateGC.restype = ctypes.c_void_p
    x.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
    x.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
    x.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p,
                                  ctypes.c_int]
    x.XSetWindowBackgroundPixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSetCloseDownMode.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    root = x.XDefaultRootWindow(display)
    pixmap = x.XCreatePixmap(display, root, 8, 8, x.XDefaultDepth(display, 0))
    gc = x.XCreateGC(display, pixmap, 0, None)
    x.XSetForeground(display, gc, int(colour, 16))  # a 24-bit TrueColor visual: 0xRRGGBB
    x.XFillRectangle(display, pixmap, gc, 0, 0, 8, 8)
    value = ctypes.c_ulong(pixmap)
    for name in (b"_XROOTPMAP_ID", b"_XSETROOT_ID"):
        x.XChangeProperty(display, root, x.XInternAtom(display, name, 0), XA_PIXMAP, 32,
                          PROP_MODE_REPLACE, ctypes.byref(value), 1)
    x.XSetWindowBackgroundPixmap(display, root, pixmap)
    x.XClearWindow(display, root)
    x.XSetCloseDownMode(display, RETAIN_PERMANENT)  # the pixmap outlives this client
    x.XCloseDisplay(display)


if __name__ == "__main__":
    main(sys.argv[1])
