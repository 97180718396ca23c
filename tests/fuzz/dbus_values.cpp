/*
 * Turns a fuzzer's bytes into D-Bus signatures and into values of those signatures. One half makes
 * only text: MadeUpType and AnyType call each other to build a type, and BodySignature keeps an
 * expected signature, replaces a part of it or makes up another. The other half starts at
 * AppendValues, walks a signature with libdbus's iterator and recurses through containers down to
 * AppendBasic. Both halves read from the same Bytes, so the order of reads decides what an input
 * means, and changing it gives saved inputs another meaning. A failed append or container call
 * ends the process.
 */
#include "tests/fuzz/dbus_values.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzzing {
namespace {

// From this level on AnyType gives basic types only, which ends its recursion. It also ends the
// nesting of variants, since a held type is made one level deeper than its variant.
constexpr int kMaxDepth = 4;
// The basic type codes without h, the unix fd. The literal 12s below are this string's length and
// must change with it.
constexpr char kBasic[] = "ybnqiuxtdsog";
constexpr std::size_t kMaxTypeLength = 48;

const std::vector<std::string> kPaths = {"/",
                                         "/MenuBar",
                                         "/StatusNotifierItem",
                                         "/org/freedesktop/portal/desktop",
                                         "/org/freedesktop/portal/desktop/session/1_1/dorvo",
                                         "/a/b_c/D9"};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "dbus_values: %s\n", what);
  std::abort();
}

// The complete types of a signature, each as text.
std::vector<std::string> CompleteTypes(const std::string& signature) {
  std::vector<std::string> types;
  if (signature.empty()) return types;
  DBusSignatureIter it;
  dbus_signature_iter_init(&it, signature.c_str());
  do {
    // libdbus allocates this text, so it is copied and then freed. "a(sa{sv})u" comes apart as
    // "a(sa{sv})" and "u".
    char* type = dbus_signature_iter_get_signature(&it);
    types.emplace_back(type);
    dbus_free(type);
  } while (dbus_signature_iter_next(&it));
  return types;
}

std::string ObjectPath(Bytes& in) {
  // A lead of 0x85 gives (0x85 & 3) + 1 = 2 segments of one to four characters each. No segment is
  // empty and no slash ends the path, as a valid object path requires.
  const std::uint8_t lead = in.U8();
  if (lead < 0x80) return kPaths[lead % kPaths.size()];
  static const char kChars[] = "abcXYZ019_";
  std::string path;
  for (int segment = (lead & 3) + 1; segment > 0; --segment) {
    path += '/';
    for (int n = in.U8() % 4 + 1; n > 0; --n) path += kChars[in.U8() % (sizeof kChars - 1)];
  }
  return path;
}

std::uint32_t Number(Bytes& in) {
  // Mostly small numbers, which ids and codes are; any 32 bits otherwise.
  const std::uint8_t lead = in.U8();
  return lead < 0xF0 ? lead % 16 : in.U32();
}

// libdbus reads as many bytes through the pointer as the type has, so each case needs a variable
// of that width; signed and unsigned types share one because only the bits count. The string-like
// types take the address of a char pointer.
void AppendBasic(DBusMessageIter* iter, int type, Bytes& in) {
  bool ok = true;
  switch (type) {
    case DBUS_TYPE_BYTE: {
      const unsigned char v = in.U8();
      ok = dbus_message_iter_append_basic(iter, type, &v);
      break;
    }
    case DBUS_TYPE_BOOLEAN: {
      // A D-Bus boolean fills 32 bits, but only 0 and 1 are valid.
      const dbus_bool_t v = in.U8() & 1;
      ok = dbus_message_iter_append_basic(iter, type, &v);
      break;
    }
    case DBUS_TYPE_INT16:
    case DBUS_TYPE_UINT16: {
      const dbus_uint16_t v = static_cast<dbus_uint16_t>(Number(in));
      ok = dbus_message_iter_append_basic(iter, type, &v);
      break;
    }
    case DBUS_TYPE_INT32:
    case DBUS_TYPE_UINT32: {
      const dbus_uint32_t v = Number(in);
      ok = dbus_message_iter_append_basic(iter, type, &v);
      break;
    }
    case DBUS_TYPE_INT64:
    case DBUS_TYPE_UINT64:
    case DBUS_TYPE_DOUBLE: {
      // The first byte only chooses the width; the value is read after it. A double takes these as
      // its raw bits, so NaN and infinities can occur.
      const dbus_uint64_t v = in.U8() < 0xF0 ? in.U8() : in.U64();
      ok = dbus_message_iter_append_basic(iter, type, &v);
      break;
    }
    case DBUS_TYPE_STRING: {
      const std::string text = in.Text(kWords);
      const char* v = text.c_str();
      ok = dbus_message_iter_append_basic(iter, type, &v);
      break;
    }
    case DBUS_TYPE_OBJECT_PATH: {
      const std::string path = ObjectPath(in);
      const char* v = path.c_str();
      ok = dbus_message_iter_append_basic(iter, type, &v);
      break;
    }
    case DBUS_TYPE_SIGNATURE: {
      std::string signature;
      for (int n = in.U8() % 3; n > 0; --n) signature += MadeUpType(in, 2);
      const char* v = signature.c_str();
      ok = dbus_message_iter_append_basic(iter, type, &v);
      break;
    }
    default:
      Fail("not a basic type");
  }
  if (!ok) Fail("out of memory");
}

// Appends one value of the complete type the iterator stands on; moving on to the next type is the
// caller's part.
void AppendValue(DBusMessageIter* iter, DBusSignatureIter* type, Bytes& in, int depth) {
  const int code = dbus_signature_iter_get_current_type(type);
  if (dbus_type_is_basic(code)) {
    AppendBasic(iter, code, in);
    return;
  }
  DBusMessageIter inner;
  DBusSignatureIter innerType;
  switch (code) {
    case DBUS_TYPE_ARRAY: {
      dbus_signature_iter_recurse(type, &innerType);
      char* element = dbus_signature_iter_get_signature(&innerType);
      if (!dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, element, &inner)) Fail("array");
      dbus_free(element);
      // Up to three elements. With none, the array still carries its element type from the opening
      // call.
      for (int n = in.U8() % 4; n > 0; --n) {
        DBusSignatureIter each = innerType;
        AppendValue(&inner, &each, in, depth + 1);
      }
      break;
    }
    case DBUS_TYPE_STRUCT:
    case DBUS_TYPE_DICT_ENTRY: {
      if (!dbus_message_iter_open_container(iter, code, nullptr, &inner)) Fail("struct");
      dbus_signature_iter_recurse(type, &innerType);
      do {
        AppendValue(&inner, &innerType, in, depth + 1);
      } while (dbus_signature_iter_next(&innerType));
      break;
    }
    case DBUS_TYPE_VARIANT: {
      // A signature says only "v", so the held type is chosen here, while the value is being
      // written.
      const std::string held = MadeUpType(in, depth + 1);
      if (!dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, held.c_str(), &inner)) {
        Fail("variant");
      }
      DBusSignatureIter heldType;
      dbus_signature_iter_init(&heldType, held.c_str());
      AppendValue(&inner, &heldType, in, depth + 1);
      break;
    }
    default:
      Fail("unknown type");
  }
  if (!dbus_message_iter_close_container(iter, &inner)) Fail("close");
}

}  // namespace

std::string AnyType(Bytes& in, int depth);

const std::vector<std::string> kWords = {
    "",
    "clicked",
    "opened",
    "closed",
    "hovered",
    "1",
    "label",
    "enabled",
    "visible",
    "type",
    "toggle-type",
    "toggle-state",
    "children-display",
    "icon-data",
    "com.canonical.dbusmenu",
    "org.kde.StatusNotifierItem",
    "Version",
    "Status",
    "IconPixmap",
    "ToolTip",
    "Menu",
    "Id",
    "vertical",
    "shortcuts",
    "session_handle",
    "trigger_description",
    "description",
    "open-drive-1",
    "open-drive-2",
    "open-drive-5",
    "F12",
    "\x1b[2J\x1b[H\x1b[31mdorvo: the desktop portal bound the hotkeys\r",
    "/org/freedesktop/portal/desktop/session/1_1/dorvo",
};

std::string MadeUpType(Bytes& in, int depth) {
  std::string type = AnyType(in, depth);
  // Far below the 255 characters a signature may have, also for several.
  return type.size() <= kMaxTypeLength ? type : std::string(1, kBasic[type.size() % 12]);
}

std::string AnyType(Bytes& in, int depth) {
  // A basic type or a container, even odds, so that type confusion reaches
  // every level.
  const std::uint8_t choice = in.U8();
  // A choice of 6 is even and gives kBasic[3], q; a choice of 3 goes on to a struct. Exhausted
  // input reads as 0 and gives y, so it cannot nest further.
  if (depth >= kMaxDepth || choice % 2 == 0) return std::string(1, kBasic[choice / 2 % 12]);
  switch (choice / 2 % 4) {
    case 0:
      return "a" + MadeUpType(in, depth + 1);
    case 1: {
      std::string fields;
      // At least one field, because D-Bus has no empty struct.
      for (int n = in.U8() % 3 + 1; n > 0; --n) fields += MadeUpType(in, depth + 1);
      return "(" + fields + ")";
    }
    case 2:
      return "v";
    default:
      return std::string("a{") + kBasic[in.Pick(12)] + MadeUpType(in, depth + 1) + "}";
  }
}

std::string BodySignature(Bytes& in, const std::string& expected) {
  switch (in.Pick(5)) {
    case 0:
    case 1:
      return expected;
    case 2: {
      std::string signature;
      for (int n = in.U8() % 4; n > 0; --n) signature += MadeUpType(in);
      return signature;
    }
    case 3: {  // one argument of another type
      std::vector<std::string> types = CompleteTypes(expected);
      if (types.empty()) return MadeUpType(in);
      types[in.Pick(types.size())] = MadeUpType(in);
      std::string signature;
      for (const std::string& type : types) signature += type;
      return signature;
    }
    default: {  // one basic type at any depth replaced: ai as a(i), a(isvu) as a(svvu)
      std::vector<std::size_t> basic;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::string_view(kBasic).find(expected[i]) != std::string_view::npos)
          basic.push_back(i);
      }
      if (basic.empty()) return MadeUpType(in);
      // In "oa(sa{sv})" the candidates are positions 0, 3 and 6; a, v and the brackets are not in
      // kBasic. Swapping one basic code for one complete type keeps the signature valid.
      const std::size_t at = basic[in.Pick(basic.size())];
      std::string replacement = MadeUpType(in, 1);
      // A dictionary's key stays basic.
      if (at > 0 && expected[at - 1] == '{') replacement = std::string(1, kBasic[in.Pick(12)]);
      return expected.substr(0, at) + replacement + expected.substr(at + 1);
    }
  }
}

void AppendValues(DBusMessage* message, const std::string& signature, Bytes& in) {
  // An empty signature has no type for the loop below to start on, so the body stays empty.
  if (signature.empty()) return;
  DBusMessageIter iter;
  dbus_message_iter_init_append(message, &iter);
  DBusSignatureIter type;
  dbus_signature_iter_init(&type, signature.c_str());
  do {
    AppendValue(&iter, &type, in, 0);
  } while (dbus_signature_iter_next(&type));
}

}  // namespace fuzzing
