// The system-wide keyboard state on X, read without grabbing any key, for
// GetAsyncKeyState: F1 to F24 (VK_F1 0x70 to VK_F24 0x87) answer 0x8000
// while the key is down, with 0x0001 added when the key went down since the
// previous query of that key; every other key answers 0.
//
// The state is kept here from XInput 2 raw key events, which the server
// sends for every key press and release whichever window has the focus and
// whoever grabs the keyboard. They arrive on a connection of our own. An
// event loop that watches that connection reads them as they come, and a
// query then reads memory only; unwatched, they are read at the start of
// each round of queries, without waiting and without a request to the
// server.
// A server without XInput 2 is asked for its key vector instead (a round
// trip, once per round of queries). With no X server at all the keys stay
// up.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace services {

enum class KeySource {
  Off,           // no X server: every key is up
  RawEvents,     // XInput 2 raw key events
  KeymapQueries  // the server's key vector, asked for at each round
};

class KeyboardState {
 public:
  // Connects to display (nullptr: the one DISPLAY names). wanted is
  // RawEvents, or KeymapQueries to use the fallback even where raw events
  // are there.
  explicit KeyboardState(const char* display, KeySource wanted = KeySource::RawEvents);
  ~KeyboardState();
  KeyboardState(const KeyboardState&) = delete;
  KeyboardState& operator=(const KeyboardState&) = delete;

  KeySource source() const { return source_; }
  // Why the keys are off, or why raw events are not used; else empty.
  const std::string& problem() const { return problem_; }

  // GetAsyncKeyState's answer for a virtual-key code.
  std::uint16_t Query(int virtualKey);

  // Hands the reading of raw events to an event loop: returns the
  // connection's descriptor, which the loop watches and answers with
  // ReadEvents whenever it is readable; queries no longer read the
  // connection. -1, and nothing changes, where keys do not come from raw
  // events.
  int WatchEvents();
  // Takes in the raw events that have arrived, without waiting. If the
  // server has gone, every key is up from now on and source() is Off.
  void ReadEvents();

  // Waits until the server has handled everything sent to it before, by
  // this or any other client, and its events have arrived here.
  void Sync();

 private:
  void MapKeys();
  void TakeEvent(xcb_generic_event_t* event);
  void ReadKeymap();
  void Disconnect(const std::string& why);

  KeySource source_ = KeySource::Off;
  std::string problem_;
  xcb_connection_t* connection_ = nullptr;
  xcb_key_symbols_t* symbols_ = nullptr;
  std::uint8_t inputOpcode_ = 0;  // XInput's major opcode
  bool watched_ = false;          // an event loop calls ReadEvents
  // Key codes of each virtual key, from the server's keyboard mapping.
  std::array<std::vector<std::uint8_t>, 256> keycodes_;
  std::array<bool, 256> down_{};               // by key code
  std::array<bool, 256> pressedSinceQuery_{};  // by virtual key
  std::array<bool, 256> downAtQuery_{};        // by virtual key (keymap queries)
  std::array<bool, 256> queriedThisRound_{};   // by virtual key (keymap queries)
};

// The program's keyboard, connected the first time it is asked for. If the
// keys are off, standard error says so then, once.
KeyboardState& Keyboard();

}  // namespace services
