// The fuzzer's input read from the front, one choice at a time. Past the
// end every read answers zero, so any input, however short, is a whole
// case; the seeds in corpus/ are written in this encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return at_ >= size_; }
  std::uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | U8();
    return value;
  }
  std::uint64_t U64() { return std::uint64_t{U32()} << 32 | U32(); }
  // One of count choices (count > 0).
  std::size_t Pick(std::size_t count) { return U8() % count; }
  // A word of one of the given texts, or, for a first byte of 0x80 or more,
  // up to 63 characters of the input's own: printable ASCII and the control
  // characters a hostile peer would send (escape, carriage return, ...),
  // never NUL, so the text is valid UTF-8.
  std::string Text(const std::vector<std::string>& words) {
    const std::uint8_t lead = U8();
    if (lead < 0x80 && !words.empty()) return words[lead % words.size()];
    std::string text;
    for (std::size_t n = lead & 0x3F; n > 0 && !empty(); --n) {
      const char c = static_cast<char>(U8() & 0x7F);
      text += c == '\0' ? '?' : c;
    }
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace fuzzing
