// The system-wide keyboard state on X, read without grabbing any key, for
// GetAsyncKeyState: F1 to F24 (VK_F1 0x70 to VK_F24 0x87) answer 0x8000
// while the key is down, with 0x0001 added when the key went down since the
// previous query of that key; every other key answers 0.
//
// The state is kept here from XInput 2 raw key events, which the server
// sends for every key press and release whichever window has the focus and
// whoever grabs the keyboard. They arrive on a connection of our own, where
// a thread of our own waits for them, so a query reads memory only: no
// system call, no request to the server, and nothing for the program's
// event loop to watch. A server without XInput 2 is asked for its key
// vector instead (a round trip, once per round of queries). With no X
// server at all the keys stay up.
//
// While another source gives the keys (the desktop portal's shortcuts on
// Wayland), the state is paused: the server stops sending us key events
// and queries answer 0. Resuming takes the keys afresh from the server's
// key vector, so a key held then answers down, but with no press.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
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

  // Off from the moment the server is found gone.
  KeySource source() const { return source_.load(std::memory_order_acquire); }
  // Why the keys are off, or why raw events are not used; else empty.
  std::string problem() const;

  // GetAsyncKeyState's answer for a virtual-key code.
  std::uint16_t Query(int virtualKey);

  // Waits until the server has handled everything sent to it before, by
  // this or any other client, and its events have been taken in here.
  void Sync();

  // From the querying thread.
  void Pause();
  void Resume();
  bool paused() const { return paused_.load(std::memory_order_acquire); }

 private:
  void MapKeys();
  void Publish(int virtualKey);
  void PublishAll();
  void ReadKeymap();
  void WaitForEvents();  // the reader thread
  void TakeEvent(xcb_generic_event_t* event);
  void Disconnect(const std::string& why);
  xcb_void_cookie_t SelectRawKeys(bool wanted);  // raw key events on the root, or none
  void SendToReader(std::uint32_t kind, std::uint32_t value);

  std::atomic<KeySource> source_{KeySource::Off};
  mutable std::mutex lock_;  // problem_ and the sync tickets
  std::string problem_;
  xcb_connection_t* connection_ = nullptr;
  xcb_key_symbols_t* symbols_ = nullptr;
  std::uint8_t inputOpcode_ = 0;  // XInput's major opcode
  xcb_window_t root_ = 0;

  // Kept by whoever reads the server: the reader thread, or the querying
  // thread with key vector queries.
  std::array<std::vector<std::uint8_t>, 256> keycodes_;  // of each virtual key
  std::array<bool, 256> codeDown_{};                     // by key code

  // What queries read, by virtual key.
  std::array<std::atomic<bool>, 256> down_{};
  std::array<std::atomic<bool>, 256> pressedSinceQuery_{};
  std::array<bool, 256> downAtQuery_{};       // key vector queries
  std::array<bool, 256> queriedThisRound_{};  // key vector queries

  // Raw events: the reader thread, and the window that Sync sends itself
  // a message through, which arrives after every event sent before it.
  std::thread reader_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> paused_{false};
  xcb_window_t syncWindow_ = 0;
  std::uint32_t syncSent_ = 0;  // Sync's calls, on the querying thread
  std::uint32_t syncSeen_ = 0;  // messages the reader has taken in
  std::condition_variable syncArrived_;
};

// The program's keyboard, connected the first time it is asked for. If the
// keys are off, standard error says so then, once.
KeyboardState& Keyboard();

}  // namespace services
