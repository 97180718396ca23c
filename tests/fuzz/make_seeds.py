#!/usr/bin/python3
"""Writes the D-Bus fuzzers' seeds into corpus/<target>/: the calls and
answers real panels and portals make, in the fuzzers' input encoding
(fuzz_bytes.h, dbus_values.cpp): one byte picks the method, one its flags,
one the signature (0: the protocol's), then the values. Numbers below 0xF0
are taken modulo 16; 0xF0 and four bytes give any 32-bit number. A string
below 0x80 is a word of dbus_values.cpp's kWords by index. A variant is its
type (even byte: basic type kBasic[byte / 2]) and value. An array is its
length, then its elements."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
MINUS_ONE = [0xF0, 0xFF, 0xFF, 0xFF, 0xFF]
W = {"": 0, "clicked": 1, "opened": 2, "closed": 3, "label": 6, "com.canonical.dbusmenu": 14,
     "org.kde.StatusNotifierItem": 15, "Version": 16, "Status": 17, "IconPixmap": 18,
     "ToolTip": 19, "vertical": 22, "open-drive-1": 27, "open-drive-2": 28, "F12": 30,
     "escapes": 31}
V_INT0 = [8, 0]  # a variant holding the int32 0

# The menu's methods in tray_item_fuzz.cpp's order.
GET_LAYOUT, GROUP_PROPS, GET_PROP, EVENT, EVENT_GROUP, ABOUT, ABOUT_GROUP, GET, GET_ALL = range(9)


def call(method, *values):
    return [method, 0, 0, *values]


def event(item, name):
    return [item, W[name], *V_INT0, 0]


def layout():
    return call(GET_LAYOUT, 0, *MINUS_ONE, 0)


MENU = {
    "xfce_showing_and_click": call(ABOUT, 0) + layout() + call(EVENT, *event(1, "clicked")),
    "gnome_opened_first": call(EVENT, *event(0, "opened")) + call(ABOUT, 0) + layout()
    + call(EVENT, *event(1, "clicked")) + call(EVENT, *event(0, "closed")),
    "plasma_closed_then_clicked": call(ABOUT, 0) + call(EVENT, *event(0, "opened")) + layout()
    + call(EVENT_GROUP, 2, *event(0, "closed"), *event(2, "clicked")),
    "first_look_then_group_properties": layout() + call(GROUP_PROPS, 2, 1, 2, 0),
    "dismissed": call(ABOUT_GROUP, 1, 0) + layout() + call(EVENT, *event(0, "closed")),
    "menu_properties": call(GET, W["com.canonical.dbusmenu"], W["Version"])
    + call(GET_ALL, W["com.canonical.dbusmenu"]) + call(GET_PROP, 1, W["label"]),
}

# The item's methods in tray_item_fuzz.cpp's order (without DORVO_FUZZ_MENU).
CONTEXT, ACTIVATE, SECONDARY, SCROLL, TOKEN, IGET, IGET_ALL, ISET, INTRO, IABOUT, IEVENT = range(11)
HUNDRED = [0xF0, 0, 0, 0, 100]
ITEM = {
    "host_reads_properties": call(IGET_ALL, W["org.kde.StatusNotifierItem"])
    + call(IGET, W["org.kde.StatusNotifierItem"], W["IconPixmap"])
    + call(IGET, W["org.kde.StatusNotifierItem"], W["ToolTip"]),
    "context_menu_then_panel_menu": call(CONTEXT, *HUNDRED, *HUNDRED) + call(IABOUT, 0)
    + call(IEVENT, *event(1, "clicked")),
    "activate_and_scroll": call(ACTIVATE, 0, 0) + call(SECONDARY, 0, 0)
    + call(SCROLL, 1, W["vertical"]) + call(INTRO),
}


def shortcut(name, trigger):
    # id, has a trigger_description, of the type given, the text
    return [W[name], 1, 1, W[trigger]]


# The portal's answers in the order the program asks (portal_keys_fuzz.cpp):
# Register, the version, CreateSession with its Response, BindShortcuts with
# its Response; then its signals.
WELL_SESSION = [0, 1, 1, 1, 1, 0, 1]  # reply, Response sent, at its path, well formed, code 0, as s, typed
BIND_TWO = [0, 1, 1, 1, 1, 1, 2] + shortcut("open-drive-1", "F12") + shortcut("open-drive-2", "")
ACTIVATED = [0, 1, 1, W["open-drive-1"], 0, 0, 0, 1]
DEACTIVATED = [1, 1, 1, W["open-drive-1"], 0, 0, 0, 2]
CHANGED_ESCAPES = [2, 1, 1, 1] + shortcut("open-drive-1", "escapes")
PORTAL = {
    "bound_then_keys": [0, 0] + WELL_SESSION + BIND_TWO + ACTIVATED + DEACTIVATED,
    "bound_then_changed_with_escapes": [0, 0] + WELL_SESSION + BIND_TWO + CHANGED_ESCAPES,
    "session_closed": [0, 0] + WELL_SESSION + BIND_TWO + [3, 1, 0],
    "no_registry_refused": [2, 1, W[""], 0] + [0, 1, 1, 1, 0, 1, 0, 1, 0, 1] + [0, 1, 1, 1, 0, 1],
}

for target, seeds in (("dbus_menu_fuzz", MENU), ("status_notifier_item_fuzz", ITEM),
                      ("portal_keys_fuzz", PORTAL)):
    os.makedirs(os.path.join(HERE, "corpus", target), exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(HERE, "corpus", target, name), "wb") as f:
            f.write(bytes(data))
