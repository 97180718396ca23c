/*
 * Appends timestamped lines to a file chosen through the environment, or does nothing when none
 * can be opened. Call, Ret and Note check Enabled before building their text and then pass it to
 * Write, which adds the time and flushes. All of them share the one stream held by File. Quoted
 * and Hex only format values and work with tracing off.
 */
#include "platform/linux/trace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace trace {
namespace {

std::FILE* File() {
  // Opened once, on first use, so a later change of the variable has no effect. A failed open
  // leaves null, which keeps tracing off for the whole run.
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
               now.tv_nsec / 1000000, kind, text.c_str());
  std::fflush(file);  // readers follow the file while the program runs
}

}  // namespace

bool Enabled() {
  return File() != nullptr;
}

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
      char escaped[5];
      // The five bytes hold a backslash, x, two digits and the NUL: byte 0xE9 becomes \xE9.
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
