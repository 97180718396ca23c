#!/usr/bin/python3
"""A StatusNotifierItem watcher and host for the end-to-end tests: the
smallest tray a desktop with a StatusNotifierItem panel offers a program.

It owns org.kde.StatusNotifierWatcher on the session bus, says a host is
registered, accepts RegisterStatusNotifierItem, reads the item's properties
and asks it for its context menu when told to. It runs under Debian's
/usr/bin/python3 (python3-dbus and python3-gi) and talks to the test over
its standard streams:

  stdin, one command a line:
    menu X Y           call the item's ContextMenu(X, Y)
    open STYLE         open the item's exported menu (dbusmenu) the way a panel
                       does: STYLE gnome sends Event "opened" then AboutToShow,
                       plasma AboutToShow then "opened", xfce AboutToShow alone;
                       the layout is read once AboutToShow answers
    layout             read the exported menu's layout as it stands
    click ID STYLE     choose item ID: gnome sends "clicked" then "closed",
                       plasma "closed" then "clicked" (Qt's menus hide first),
                       xfce "clicked" alone
    dismiss            send the root's "closed" event
    host               a host registers now (with --no-host): the property turns
                       true and StatusNotifierHostRegistered is sent
  options:
    --no-host          no host is registered until the command host
    --replace          take the name over from the watcher that has it, with no
                       gap (each watcher lets a later one replace it)
    --refuse N         answer the first N RegisterStatusNotifierItem calls with
                       the error org.freedesktop.DBus.Error.NoReply, as a watcher
                       still starting did
  stdout, one JSON object a line, each with "event" and "t" (time.monotonic(),
  the clock of the programs' traces):
    ready, registered, refused, properties, pixmaps, signal, reply, error,
    vanished, layout (the menu's items), layout-updated, properties-updated,
    host-registered, name-lost

Qt introspects the watcher before it reads IsStatusNotifierHostRegistered, and
dbus-python's own introspection lists no properties, so Introspect is answered
here with the whole interface.
"""

import argparse
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
ITEM_PATH = "/StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"
MENU = "com.canonical.dbusmenu"

WATCHER_XML = f"""<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="{WATCHER}">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="{PROPERTIES}">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/>
      <arg type="a{{sv}}" direction="out"/></method>
    <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


def pixmap_summary(pixmaps):
    """Each IconPixmap image read as a host reads it, ARGB32 in network byte
    order: its size and how many pixels are opaque and dark or light."""
    summary = []
    for width, height, data in pixmaps:
        data = bytes(data)
        opaque = dark = light = 0
        for i in range(0, len(data) - 3, 4):
            a, r, g, b = data[i:i + 4]
            if a == 255:
                opaque += 1
                luma = (299 * r + 587 * g + 114 * b) // 1000
                dark += luma < 40
                light += luma > 200
        summary.append({"width": int(width), "height": int(height), "bytes": len(data),
                        "opaque": opaque, "dark": dark, "light": light})
    return summary


def menu_items(layout):
    """The children of a GetLayout answer as plain items."""
    items = []
    for child in layout[2]:
        item_id, props = int(child[0]), child[1]
        items.append({"id": item_id,
                      "type": str(props.get("type", "standard")),
                      "label": str(props.get("label", "")),
                      "enabled": bool(props.get("enabled", True)),
                      "toggle-type": str(props.get("toggle-type", "")),
                      "toggle-state": int(props.get("toggle-state", -1)),
                      "icon": len(bytes(props.get("icon-data", b"")))})
    return items


def emit(event, **fields):
    print(json.dumps({"event": event, "t": time.monotonic(), **fields}), flush=True)


def plain(value):
    """A D-Bus value as JSON can hold it; byte arrays become their length and
    a count of the bytes that are not zero."""
    if isinstance(value, dbus.Array) and value.signature == "y":
        data = bytes(value)
        return {"bytes": len(data), "nonzero": sum(1 for b in data if b)}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.String, dbus.ObjectPath, dbus.Signature)):
        return str(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32,
                          dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    return value


class Watcher(dbus.service.Object):
    def __init__(self, bus, host=True, refuse=0):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.items = []  # (service, path) in the order they registered
        self.host = host
        self.refuse = refuse

    # --- what a host offers ------------------------------------------------------
    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        if self.refuse > 0:
            self.refuse -= 1
            emit("refused", service=str(service), sender=str(sender))
            raise dbus.exceptions.DBusException("the watcher is not ready",
                                                name="org.freedesktop.DBus.Error.NoReply")
        # The item names either its bus name (its path is then the usual one)
        # or its object path on the connection that calls.
        if service.startswith("/"):
            owner, path = sender, service
        else:
            owner, path = service, ITEM_PATH
        self.items.append((owner, path))
        emit("registered", service=str(service), sender=str(sender), owner=str(owner),
             path=str(path))
        self.bus.watch_name_owner(owner, lambda new, owner=owner: self.owner_changed(owner, new))
        for signal in ("NewIcon", "NewToolTip", "NewTitle", "NewStatus", "NewAttentionIcon",
                       "NewOverlayIcon"):
            self.bus.add_signal_receiver(
                lambda *args, name=signal: emit("signal", name=name, args=plain(args)),
                signal_name=signal, dbus_interface=ITEM, bus_name=owner, path=path)
        self.bus.add_signal_receiver(
            lambda revision, parent: emit("layout-updated", revision=int(revision)),
            signal_name="LayoutUpdated", dbus_interface=MENU, bus_name=owner)
        self.bus.add_signal_receiver(
            lambda updated, removed: emit("properties-updated", items=[
                {"id": int(i), "label": str(p.get("label", "")),
                 "toggle-state": int(p.get("toggle-state", -1))} for i, p in updated]),
            signal_name="ItemsPropertiesUpdated", dbus_interface=MENU, bus_name=owner)
        self.StatusNotifierItemRegistered(f"{owner}{path}")
        GLib.idle_add(self.read_properties)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        emit("host", service=str(service))

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def values(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([f"{o}{p}" for o, p in self.items],
                                                        signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != WATCHER or name not in self.values():
            raise dbus.exceptions.DBusException(f"no property {interface}.{name}",
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        emit("asked", property=str(name))
        return self.values()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        emit("asked", property="*")
        return self.values() if interface in (WATCHER, "") else {}

    @dbus.service.method(PROPERTIES, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        raise dbus.exceptions.DBusException("the watcher's properties are read-only",
                                            name="org.freedesktop.DBus.Error.PropertyReadOnly")

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return WATCHER_XML

    # --- what a host does ----------------------------------------------------------
    def item(self):
        if not self.items:
            emit("error", what="no item has registered")
            return None
        owner, path = self.items[-1]
        return self.bus.get_object(owner, path, introspect=False)

    def owner_changed(self, owner, new_owner):
        if not new_owner:
            emit("vanished", owner=str(owner))
            self.StatusNotifierItemUnregistered(owner)

    def read_properties(self):
        item = self.item()
        if item is not None:
            def got(props):
                emit("properties", values=plain(props))
                emit("pixmaps", images=pixmap_summary(props.get("IconPixmap", [])))
            item.GetAll(ITEM, dbus_interface=PROPERTIES, reply_handler=got,
                        error_handler=lambda e: emit("error", what="GetAll",
                                                     name=e.get_dbus_name(), text=str(e)))
        return False

    def call(self, method, x, y):
        item = self.item()
        if item is None:
            return
        getattr(item, method)(dbus.Int32(x), dbus.Int32(y), dbus_interface=ITEM, timeout=60,
                              reply_handler=lambda: emit("reply", method=method),
                              error_handler=lambda e: emit("error", what=method,
                                                           name=e.get_dbus_name(), text=str(e)))
        emit("called", method=method, x=x, y=y)

    # --- the exported menu, as panels use it -------------------------------------
    def menu(self):
        owner, _ = self.items[-1]
        item = self.bus.get_object(owner, ITEM_PATH, introspect=False)
        path = item.Get(ITEM, "Menu", dbus_interface=PROPERTIES)
        return self.bus.get_object(owner, path, introspect=False)

    def failed(self, what):
        return lambda e: emit("error", what=what, name=e.get_dbus_name(), text=str(e))

    def read_layout(self):
        self.menu().GetLayout(dbus.Int32(0), dbus.Int32(-1), dbus.Array([], signature="s"),
                              dbus_interface=MENU, timeout=60,
                              reply_handler=lambda revision, layout: emit(
                                  "layout", revision=int(revision), items=menu_items(layout)),
                              error_handler=self.failed("GetLayout"))

    def event(self, item_id, name):
        self.menu().Event(dbus.Int32(item_id), name, dbus.Int32(0, variant_level=1),
                          dbus.UInt32(0), dbus_interface=MENU, timeout=60,
                          reply_handler=lambda: None, error_handler=self.failed("Event " + name))
        emit("sent", what=name, id=item_id)

    def about_to_show(self):
        def answered(changed):
            emit("reply", method="AboutToShow", changed=bool(changed))
            self.read_layout()
        self.menu().AboutToShow(dbus.Int32(0), dbus_interface=MENU, timeout=60,
                                reply_handler=answered, error_handler=self.failed("AboutToShow"))
        emit("called", method="AboutToShow")

    def open_menu(self, style):
        if style == "gnome":
            self.event(0, "opened")
        self.about_to_show()
        if style == "plasma":
            self.event(0, "opened")

    def click(self, item_id, style):
        if style == "plasma":
            self.event(0, "closed")
        self.event(item_id, "clicked")
        if style == "gnome":
            self.event(0, "closed")

    def command(self, line):
        words = line.split()
        if not words:
            return
        if words[0] == "menu" and len(words) == 3:
            self.call("ContextMenu", int(words[1]), int(words[2]))
        elif words[0] == "open" and len(words) == 2:
            self.open_menu(words[1])
        elif words[0] == "layout" and len(words) == 1:
            self.read_layout()
        elif words[0] == "click" and len(words) == 3:
            self.click(int(words[1]), words[2])
        elif words[0] == "dismiss" and len(words) == 1:
            self.event(0, "closed")
        elif words[0] == "host" and len(words) == 1:
            self.host = True
            self.StatusNotifierHostRegistered()
            emit("host-registered")
        else:
            emit("error", what=f"unknown command {line!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--no-host", action="store_true")
    parser.add_argument("--replace", action="store_true")
    parser.add_argument("--refuse", type=int, default=0)
    options = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, host=not options.no_host, refuse=options.refuse)
    bus.add_signal_receiver(lambda name: emit("name-lost", name=str(name)),
                            signal_name="NameLost", dbus_interface="org.freedesktop.DBus",
                            path="/org/freedesktop/DBus")
    # Owned before "ready": the program must find the watcher at its first look.
    name = dbus.service.BusName(WATCHER, bus, allow_replacement=True,
                                replace_existing=options.replace, do_not_queue=True)
    loop = GLib.MainLoop()

    def on_stdin(channel, condition):
        if condition & GLib.IO_IN:
            line = channel.readline()
            if line:
                watcher.command(line)
                return True
        loop.quit()  # the test closed its end: stop
        return False

    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP, on_stdin)
    emit("ready", name=str(name.get_name()), unique=str(bus.get_unique_name()))
    loop.run()


if __name__ == "__main__":
    main()
