"""What the X server shows, read through python3-xlib: the windows a program
has mapped, their place, type, opacity and shape, and who owns the system
tray selection. Only reads: input goes through xdotool."""

from Xlib import X, Xatom, error
from Xlib import display as xdisplay
from Xlib.ext import shape


class Window:
    """One X window as seen at one moment, in root coordinates."""

    def __init__(self, wid, x, y, width, height, viewable, override, pid, wm_class, types):
        self.id, self.x, self.y, self.width, self.height = wid, x, y, width, height
        self.viewable, self.override, self.pid, self.wm_class = viewable, override, pid, wm_class
        self.types = types

    @property
    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def __repr__(self):
        return (f"<0x{self.id:x} {self.width}x{self.height}+{self.x}+{self.y}"
                f"{' viewable' if self.viewable else ''}{' override' if self.override else ''}"
                f" pid={self.pid} class={self.wm_class} types={self.types}>")


class XServer:
    def __init__(self, name):
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root
        self.width = self.d.screen().width_in_pixels
        self.height = self.d.screen().height_in_pixels

    def close(self):
        self.d.close()

    def paint_root(self, rgb):
        """Fills the root window with one colour (a 24-bit TrueColor screen)."""
        r, g, b = rgb
        self.root.change_attributes(background_pixel=(r << 16) | (g << 8) | b)
        self.root.clear_area(0, 0, 0, 0)
        self.d.sync()

    def paint_root_pixmap(self, rgb):
        """Fills the root with one colour through a pixmap named in
        _XROOTPMAP_ID, where a compositing manager takes its backdrop from
        (xcompmgr paints its own grey without one)."""
        r, g, b = rgb
        screen = self.d.screen()
        pixmap = self.root.create_pixmap(1, 1, screen.root_depth)
        gc = pixmap.create_gc(foreground=(r << 16) | (g << 8) | b)
        pixmap.fill_rectangle(gc, 0, 0, 1, 1)
        gc.free()
        self.root.change_property(self.atom("_XROOTPMAP_ID"), Xatom.PIXMAP, 32, [pixmap.id])
        self.root.change_attributes(background_pixmap=pixmap)
        self.root.clear_area(0, 0, 0, 0)
        # The pixmap outlives this connection, as a desktop's background does.
        self.d.set_close_down_mode(X.RetainPermanent)
        self.d.sync()

    def pixel(self, x, y):
        """The RGB of one pixel of the screen as shown (a 24-bit TrueColor
        screen), read from the root."""
        image = self.root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
        b, g, r = image.data[0], image.data[1], image.data[2]
        return r, g, b

    def atom(self, name):
        return self.d.intern_atom(name)

    def tray_owner(self, screen=0):
        """The window that owns the system tray selection, or 0."""
        owner = self.d.get_selection_owner(self.atom(f"_NET_SYSTEM_TRAY_S{screen}"))
        return owner.id if owner else 0

    def compositor_owner(self, screen=0):
        """The window that owns the compositing manager's selection, or 0."""
        owner = self.d.get_selection_owner(self.atom(f"_NET_WM_CM_S{screen}"))
        return owner.id if owner else 0

    def _property(self, w, name, kind):
        p = w.get_full_property(self.atom(name), kind)
        return p.value if p is not None else None

    def describe(self, w):
        try:
            attrs = w.get_attributes()
            geo = w.get_geometry()
            at = self.root.translate_coords(w, 0, 0)
            pid = self._property(w, "_NET_WM_PID", Xatom.CARDINAL)
            wm_class = w.get_wm_class()
            types = self._property(w, "_NET_WM_WINDOW_TYPE", Xatom.ATOM)
            names = [self.d.get_atom_name(t) for t in types] if types is not None else []
        except (error.BadWindow, error.BadDrawable, error.BadMatch):
            return None  # gone meanwhile
        return Window(w.id, at.x, at.y, geo.width, geo.height,
                      attrs.map_state == X.IsViewable, bool(attrs.override_redirect),
                      int(pid[0]) if pid is not None and len(pid) else None,
                      wm_class, names)

    def windows(self, top=None, depth=None):
        """Every window under top (the root by default), depth first, down to
        depth levels below it (all of them by default)."""
        found, stack = [], [(top or self.root, 1)]
        while stack:
            w, level = stack.pop()
            try:
                children = w.query_tree().children
            except (error.BadWindow, error.BadDrawable):
                continue
            for child in children:
                seen = self.describe(child)
                if seen is not None:
                    found.append(seen)
                    if depth is None or level < depth:
                        stack.append((child, level + 1))
        return found

    def top_level(self):
        return self.windows(depth=1)

    def window(self, wid):
        return self.d.create_resource_object("window", wid)

    def opacity(self, wid):
        """_NET_WM_WINDOW_OPACITY of a window (0 .. 0xFFFFFFFF), or None when it
        has none (fully opaque)."""
        try:
            value = self._property(self.window(wid), "_NET_WM_WINDOW_OPACITY", Xatom.CARDINAL)
        except (error.BadWindow, error.BadDrawable):
            return None
        return int(value[0]) if value is not None and len(value) else None

    def bounding_shape(self, wid):
        """The rectangles of a window's bounding shape, as (x, y, w, h), in the
        window's own coordinates, or None when it is gone."""
        try:
            reply = self.window(wid).shape_get_rectangles(shape.SK.Bounding)
        except (error.BadWindow, error.BadDrawable):
            return None
        return [(r.x, r.y, r.width, r.height) for r in reply.rectangles]
