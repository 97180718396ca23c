// D-Bus message bodies from fuzzer input, appended with libdbus's own
// marshalling, so every message is one a peer could really send: either of
// the signature the receiver expects, with values the input chooses, or of
// a signature the input makes up (any nesting of basic types, arrays,
// dictionaries, structs and variants), which is how a confused or hostile
// peer calls.
#pragma once

#include <dbus/dbus.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_bytes.h"

namespace fuzzing {

// The words strings are picked from: the protocols' own names and values,
// and text with terminal escapes.
extern const std::vector<std::string> kWords;

// A complete type the input makes up, nested at most depth levels.
std::string MadeUpType(Bytes& in, int depth = 0);

// A body's signature: expected as it is, the input's own, or expected with
// one argument's type replaced.
std::string BodySignature(Bytes& in, const std::string& expected);

// Appends values of signature (valid, no unix fds) read from the input.
void AppendValues(DBusMessage* message, const std::string& signature, Bytes& in);

}  // namespace fuzzing
