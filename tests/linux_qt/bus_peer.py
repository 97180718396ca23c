#!/usr/bin/python3
"""A peer on the tests' private session bus that calls any method with
arguments of any signature, as a buggy or hostile program could. It runs
under Debian's /usr/bin/python3 (python3-dbus).

  stdin, one JSON object a line:
    {"destination", "path", "interface", "member", "signature", "values"}
    the values as JSON has them, read by dbus-python after the signature
    (a list for an array or a struct, an object for a dict)
  stdout, one line for each call: "reply " and the reply's arguments as
  JSON, or "error " and the error's name; "ready" once on the bus
"""

import json
import sys

import dbus
import dbus.lowlevel


def plain(value):
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, int):
        return int(value)
    return str(value)


def main():
    bus = dbus.SessionBus()
    print("ready", flush=True)
    for line in sys.stdin:
        call = json.loads(line)
        message = dbus.lowlevel.MethodCallMessage(call["destination"], call["path"],
                                                  call["interface"], call["member"])
        if call["signature"]:
            message.append(*call["values"], signature=call["signature"])
        try:
            reply = bus.send_message_with_reply_and_block(message, 30)
            print("reply " + json.dumps(plain(reply.get_args_list())), flush=True)
        except dbus.exceptions.DBusException as e:
            print("error " + e.get_dbus_name(), flush=True)


if __name__ == "__main__":
    main()
