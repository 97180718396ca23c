/*
 * Keeps two facts for each key: whether it is down and whether it was pressed since its last
 * query. Press sets both, Release clears only the first, and Query reports and clears the second.
 */
#include "platform/linux/services/held_keys.h"

namespace services {
namespace {

bool Valid(int virtualKey) {
  return virtualKey >= 0 && virtualKey <= 255;
}

}  // namespace

void HeldKeys::Press(int virtualKey, Clock::time_point now) {
  if (!Valid(virtualKey)) return;
  Key& key = keys_[static_cast<std::size_t>(virtualKey)];
  key.down = true;
  key.pressedSinceQuery = true;
  key.lastPress = now;
}

void HeldKeys::Release(int virtualKey) {
  if (!Valid(virtualKey)) return;
  keys_[static_cast<std::size_t>(virtualKey)].down = false;
}

void HeldKeys::ReleaseAll() {
  keys_.fill(Key{});
}

std::uint16_t HeldKeys::Query(int virtualKey, Clock::time_point now) {
  if (!Valid(virtualKey)) return 0;
  Key& key = keys_[static_cast<std::size_t>(virtualKey)];
  // Counted from the latest Press: after 2.9 s the key is still down, at 3 s it is let go.
  if (key.down && now - key.lastPress >= kHoldLimit) key.down = false;
  const bool pressed = key.pressedSinceQuery;
  key.pressedSinceQuery = false;
  return static_cast<std::uint16_t>((key.down ? 0x8000 : 0) | (pressed ? 0x0001 : 0));
}

}  // namespace services
