// Keys that someone else tells us went down and came up, as the desktop
// portal's global shortcuts do, answered the way GetAsyncKeyState answers:
// 0x8000 while the key is down, with 0x0001 added when it went down since
// the previous query of that key, so a press and release between two
// queries still counts once.
//
// A key told down and never told up is let go kHoldLimit after it was last
// told down. The portal's Deactivated can go missing (a backend that never
// sends it, a release the compositor swallowed while a lock screen or a
// grab was up), and a key left down would open its drive and show the
// notification back to back for as long as the program runs. Three seconds
// is longer than one notification cycle (2.38 s), so a deliberate hold still
// gives a second cycle back to back; a lost release costs that one extra
// cycle at most. A backend that repeats Activated while the key is held
// keeps the key down as long as it repeats.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace services {

class HeldKeys {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kHoldLimit = std::chrono::seconds(3);

  void Press(int virtualKey, Clock::time_point now);
  void Release(int virtualKey);
  // Every key up, and no press left to report: the source has gone.
  void ReleaseAll();

  // GetAsyncKeyState's answer at now; clears the "pressed" bit.
  std::uint16_t Query(int virtualKey, Clock::time_point now);

 private:
  struct Key {
    bool down = false;
    bool pressedSinceQuery = false;
    Clock::time_point lastPress{};
  };
  std::array<Key, 256> keys_{};
};

}  // namespace services
