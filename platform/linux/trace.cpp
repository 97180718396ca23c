/*
 * Appends one timestamped line per event to the file the environment names, and writes nothing
 * when there is none. Call, Ret and Note build the text and hand it to Write, which passes it
 * through Visible on its way out. Visible walks the text by SequenceLength, copying valid
 * characters and escaping the rest. Quoted yields printable ASCII only, so Visible leaves its
 * output as it is.
 */
#include "platform/linux/trace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace trace {
namespace {

// The variable is read and the file opened once, at first use. A null result, also from a failed
// fopen, is kept too and leaves the trace off for the rest of the run.
std::FILE* File() {
  static std::FILE* file = [] {
    const char* path = std::getenv("DORVO_TRACE");
    return path != nullptr && *path != '\0' ? std::fopen(path, "a") : nullptr;
  }();
  return file;
}

void Write(const char* kind, const std::string& text) {
  std::FILE* file = File();
  if (file == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(file, "%lld.%03ld:%s %s\n", static_cast<long long>(now.tv_sec),
               now.tv_nsec / 1000000, kind, Visible(text).c_str());
  std::fflush(file);  // readers follow the file while the program runs
}

// The length of the UTF-8 sequence at the start of text, 0 when it is not
// a valid one (a stray continuation byte, an overlong form, a surrogate, a
// code point above U+10FFFF, a sequence cut short).
std::size_t SequenceLength(std::string_view text) {
  // Reads text[0] unchecked, so text must not be empty; Visible calls this only while bytes
  // remain.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  char32_t point = 0;
  // C0 and C1 could only start overlong forms, so two-byte sequences need no check further down.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = (point << 6) | (next & 0x3F);
  }
  // E0 80 AF gives point 0x2F, below 0x800, so it is overlong; ED A0 80 gives 0xD800, a surrogate.
  const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
  const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
  if (overlong || surrogate || point > 0x10FFFF) return 0;
  return length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

}  // namespace

std::string Visible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    const std::size_t length = SequenceLength(text);
    // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
    if (length == 0 || byte < 0x20 || byte == 0x7F || c1) {
      // A C1 control loses both bytes (C2 85 becomes \xc2\x85). Otherwise one byte goes, so after
      // a broken sequence the scan resumes at the very next byte and keeps a valid character
      // there.
      const std::size_t count = c1 ? 2 : 1;
      for (std::size_t i = 0; i < count; ++i) {
        AppendEscaped(out, static_cast<unsigned char>(text[i]));
      }
      text.remove_prefix(count);
      continue;
    }
    out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

bool Enabled() {
  return File() != nullptr;
}

// Testing Enabled first spares building the line when the trace is off.
void Call(const char* name, const std::string& args) {
  if (Enabled()) Write("Call", std::string(name) + "(" + args + ")");
}

void Ret(const char* name, const std::string& result) {
  if (Enabled()) Write("Ret ", std::string(name) + "() retval=" + result);
}

void Note(const std::string& text) {
  if (Enabled()) Write("Note", text);
}

std::string Quoted(const char* text) {
  if (text == nullptr) return "NULL";
  std::string out = "\"";
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      // Four characters and the NUL: byte E9 becomes \xE9.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Hex(const void* pointer) {
  char text[2 + 16 + 1];
  std::snprintf(text, sizeof text, "%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer)));
  return text;
}

}  // namespace trace
