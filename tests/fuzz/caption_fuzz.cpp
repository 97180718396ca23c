// The drive menu's caption over arbitrary label bytes, on the simulated
// machine's Windows-1252 code page. Proper case keeps the length and every
// byte that is not a letter with two cases, puts a letter in upper case
// exactly where a word begins (at the start, or after a space,
// tab, line feed, vertical tab, form feed, carriage return or NUL) and in
// lower case everywhere else, and changes nothing when applied again. The
// caption is "No Disc (L:)" for an empty label and the proper-case label
// followed by " (L:)" otherwise, whether it is built from a label in hand or
// read from the drive. Any violation aborts, which libFuzzer reports with
// the input that caused it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sim/sim.h"
#include "platform/text.h"
#include "tests/common/cp1252_case.h"
#include "tray/caption.h"

namespace {

constexpr char kLetter[] = "L";
constexpr std::size_t kDrive = 'L' - 'A';

[[noreturn]] void Violated(const char* rule, const std::string& label, std::size_t at) {
  std::fprintf(stderr, "caption_fuzz: %s (label of %zu bytes, at byte %zu)\n", rule, label.size(),
               at);
  std::abort();
}

void CheckProperCase(const std::string& label, const std::string& proper) {
  if (proper.size() != label.size()) Violated("proper case changed the length", label, 0);
  const std::string expected = cp1252::ProperCase(label);
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (proper[i] == expected[i]) continue;
    const bool wordStart =
        i == 0 || cp1252::SeparatesWords(static_cast<unsigned char>(label[i - 1]));
    if (!cp1252::PairOf(static_cast<unsigned char>(label[i]))) {
      Violated("a byte that is not a letter changed", label, i);
    }
    Violated(wordStart ? "a letter that begins a word is not its upper case"
                       : "a letter inside a word is not its lower case",
             label, i);
  }
}

std::string ExpectedCaption(const std::string& proper) {
  if (proper.empty()) return std::string("No Disc (") + kLetter + ":)";
  return proper + " (" + kLetter + ":)";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string label =
      size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);

  const std::string proper = fw::ProperCase(label);
  CheckProperCase(label, proper);
  if (fw::ProperCase(proper) != proper) Violated("proper case is not idempotent", label, 0);

  const std::string expected = ExpectedCaption(proper);
  if (tray::CaptionText(proper, kLetter) != expected) {
    Violated("the caption from the label is wrong", label, 0);
  }

  // The same label read from a simulated drive.
  sim::M().logCalls = false;
  sim::M().labels[kDrive] = label;
  if (tray::DriveCaption(kLetter) != expected) {
    Violated("the caption read from the drive is wrong", label, 0);
  }
  return 0;
}
