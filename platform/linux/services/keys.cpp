#include "platform/linux/services/keys.h"

#include <sys/socket.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xinput.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/services/say.h"
#include "platform/linux/trace.h"

namespace services {
namespace {

constexpr int kVkF1 = 0x70;
constexpr int kVkF24 = 0x87;
constexpr xcb_keysym_t kKeysymF1 = 0xFFBE;  // XK_F1; XK_F2 to XK_F24 follow it

// What a message the querying thread sends the reader through the server
// asks for (its second word; the first is the value).
constexpr std::uint32_t kSyncMessage = 0;    // value: Sync's ticket
constexpr std::uint32_t kResumeMessage = 1;  // take the keys afresh

bool Bit(const std::uint8_t* bits, int index) {
  return (bits[index / 8] >> (index % 8) & 1) != 0;
}

}  // namespace

KeyboardState::KeyboardState(const char* display, KeySource wanted) {
  if (display == nullptr) {
    const char* named = std::getenv("DISPLAY");
    if (named == nullptr || *named == '\0') {
      problem_ = "no X display (DISPLAY is not set)";
      return;
    }
  }
  connection_ = xcb_connect(display, nullptr);
  if (xcb_connection_has_error(connection_) != 0) {
    const char* named = display != nullptr ? display : std::getenv("DISPLAY");
    Disconnect(std::string("cannot connect to the X display ") + named);
    return;
  }
  symbols_ = xcb_key_symbols_alloc(connection_);
  MapKeys();

  source_ = KeySource::KeymapQueries;
  queriedThisRound_.fill(true);  // the first query asks the server
  if (wanted == KeySource::KeymapQueries) {
    problem_ = "key vector queries chosen instead of raw events";
    return;
  }
  const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection_, &xcb_input_id);
  if (input == nullptr || input->present == 0) {
    problem_ = "the X server has no XInput extension";
    return;
  }
  inputOpcode_ = input->major_opcode;
  // Version 2.1 and later deliver raw events while another client grabs
  // the keyboard, as a menu does while it is open.
  xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
      connection_, xcb_input_xi_query_version(connection_, 2, 2), nullptr);
  const bool raw = version != nullptr && version->major_version >= 2;
  std::free(version);
  if (!raw) {
    problem_ = "the X server has no XInput 2";
    return;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  root_ = screen->root;
  xcb_generic_error_t* error = xcb_request_check(connection_, SelectRawKeys(true));
  if (error != nullptr) {
    std::free(error);
    problem_ = "the X server refused raw key events";
    return;
  }
  // A window that is never shown, for Sync's messages to ourselves.
  syncWindow_ = xcb_generate_id(connection_);
  xcb_create_window(connection_, 0, syncWindow_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  // Keys already held now send no press: take them from the key vector.
  ReadKeymap();
  if (source() == KeySource::Off) return;
  source_ = KeySource::RawEvents;
  reader_ = std::thread([this] { WaitForEvents(); });
}

KeyboardState::~KeyboardState() {
  if (reader_.joinable()) {
    // The reader wakes to a connection that has ended, and returns.
    stopping_ = true;
    shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
    reader_.join();
  }
  if (symbols_ != nullptr) xcb_key_symbols_free(symbols_);
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

std::string KeyboardState::problem() const {
  const std::lock_guard<std::mutex> held(lock_);
  return problem_;
}

void KeyboardState::MapKeys() {
  for (int vk = kVkF1; vk <= kVkF24; ++vk) {
    std::vector<std::uint8_t>& codes = keycodes_[static_cast<std::size_t>(vk)];
    codes.clear();
    const xcb_keysym_t keysym = kKeysymF1 + static_cast<xcb_keysym_t>(vk - kVkF1);
    xcb_keycode_t* found = xcb_key_symbols_get_keycode(symbols_, keysym);
    for (const xcb_keycode_t* code = found; code != nullptr && *code != XCB_NO_SYMBOL; ++code) {
      codes.push_back(*code);
    }
    std::free(found);
  }
}

void KeyboardState::Publish(int virtualKey) {
  const auto vk = static_cast<std::size_t>(virtualKey);
  bool down = false;
  for (std::uint8_t code : keycodes_[vk]) down = down || codeDown_[code];
  down_[vk].store(down, std::memory_order_relaxed);
}

void KeyboardState::PublishAll() {
  for (int vk = kVkF1; vk <= kVkF24; ++vk) Publish(vk);
}

void KeyboardState::WaitForEvents() {
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
    TakeEvent(event);
    std::free(event);
  }
  if (!stopping_) Disconnect("the X server closed the connection");
}

void KeyboardState::TakeEvent(xcb_generic_event_t* event) {
  const std::uint8_t type = event->response_type & 0x7F;
  if (type == XCB_GE_GENERIC) {
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    const bool press = generic->event_type == XCB_INPUT_RAW_KEY_PRESS;
    if (generic->extension != inputOpcode_ ||
        !(press || generic->event_type == XCB_INPUT_RAW_KEY_RELEASE)) {
      return;
    }
    // Sent before the server had our deselection: Resume reads the keys afresh.
    if (paused()) return;
    const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
    const auto code = static_cast<std::uint8_t>(raw->detail);
    codeDown_[code] = press;
    for (int vk = kVkF1; vk <= kVkF24; ++vk) {
      for (std::uint8_t mapped : keycodes_[static_cast<std::size_t>(vk)]) {
        if (mapped != code) continue;
        Publish(vk);
        // After the key is down, so a query that clears this bit sees it down.
        if (press) pressedSinceQuery_[static_cast<std::size_t>(vk)].store(true);
      }
    }
  } else if (type == XCB_MAPPING_NOTIFY) {
    auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(event);
    if (xcb_refresh_keyboard_mapping(symbols_, mapping) != 0) {
      MapKeys();
      PublishAll();
    }
  } else if (type == XCB_CLIENT_MESSAGE) {
    const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (message->window != syncWindow_) return;
    if (message->data.data32[1] == kResumeMessage) {
      ReadKeymap();
      for (auto& pressed : pressedSinceQuery_) pressed.store(false);
      paused_.store(false, std::memory_order_release);
      return;
    }
    {
      const std::lock_guard<std::mutex> held(lock_);
      syncSeen_ = message->data.data32[0];
    }
    syncArrived_.notify_all();
  }
}

void KeyboardState::ReadKeymap() {
  xcb_query_keymap_reply_t* reply =
      xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr);
  if (reply == nullptr) {
    Disconnect("the X server closed the connection");
    return;
  }
  for (int code = 0; code < 256; ++code) {
    codeDown_[static_cast<std::size_t>(code)] = Bit(reply->keys, code);
  }
  std::free(reply);
  PublishAll();
}

void KeyboardState::Disconnect(const std::string& why) {
  for (std::size_t vk = 0; vk < down_.size(); ++vk) {
    down_[vk].store(false);
    pressedSinceQuery_[vk].store(false);
  }
  {
    // Under the lock, so that a Sync between its check and its wait hears it.
    const std::lock_guard<std::mutex> held(lock_);
    problem_ = why;
    source_.store(KeySource::Off, std::memory_order_release);
  }
  syncArrived_.notify_all();
}

std::uint16_t KeyboardState::Query(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255 || paused()) return 0;
  const auto vk = static_cast<std::size_t>(virtualKey);
  switch (source()) {
    case KeySource::Off:
      return 0;
    case KeySource::RawEvents: {
      const bool down = down_[vk].load(std::memory_order_relaxed);
      const bool pressed = pressedSinceQuery_[vk].exchange(false);
      return static_cast<std::uint16_t>((down ? 0x8000 : 0) | (pressed ? 0x0001 : 0));
    }
    case KeySource::KeymapQueries:
      break;
  }
  // A key asked for twice begins a new round: one request serves all the
  // keys that one poll reads.
  if (queriedThisRound_[vk]) {
    queriedThisRound_.fill(false);
    ReadKeymap();
    if (source() == KeySource::Off) return 0;
  }
  queriedThisRound_[vk] = true;
  const bool down = down_[vk].load(std::memory_order_relaxed);
  const bool pressed = down && !downAtQuery_[vk];
  downAtQuery_[vk] = down;
  return static_cast<std::uint16_t>((down ? 0x8000 : 0) | (pressed ? 0x0001 : 0));
}

void KeyboardState::Sync() {
  switch (source()) {
    case KeySource::Off:
      return;
    case KeySource::KeymapQueries:
      queriedThisRound_.fill(false);
      ReadKeymap();
      return;
    case KeySource::RawEvents:
      break;
  }
  // The server handles requests in order and sends events in order: the
  // message comes back after every event it sent before it.
  const std::uint32_t ticket = ++syncSent_;
  SendToReader(kSyncMessage, ticket);
  std::unique_lock<std::mutex> held(lock_);
  syncArrived_.wait(held, [&] { return syncSeen_ >= ticket || source() == KeySource::Off; });
}

xcb_void_cookie_t KeyboardState::SelectRawKeys(bool wanted) {
  struct {
    xcb_input_event_mask_t head;
    std::uint32_t mask;
  } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
              wanted
                  ? XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
                  : 0u};
  return xcb_input_xi_select_events_checked(connection_, root_, 1, &selection.head);
}

void KeyboardState::SendToReader(std::uint32_t kind, std::uint32_t value) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = syncWindow_;
  message.data.data32[0] = value;
  message.data.data32[1] = kind;
  xcb_send_event(connection_, 0, syncWindow_, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

void KeyboardState::Pause() {
  if (paused()) return;
  paused_.store(true, std::memory_order_release);
  if (source() != KeySource::RawEvents) return;
  // An empty mask: the server sends no more key events until Resume.
  xcb_discard_reply(connection_, SelectRawKeys(false).sequence);
  xcb_flush(connection_);
}

void KeyboardState::Resume() {
  if (!paused()) return;
  switch (source()) {
    case KeySource::Off:
      paused_.store(false, std::memory_order_release);
      return;
    case KeySource::KeymapQueries:
      ReadKeymap();
      for (std::size_t vk = 0; vk < downAtQuery_.size(); ++vk) downAtQuery_[vk] = down_[vk];
      queriedThisRound_.fill(false);
      paused_.store(false, std::memory_order_release);
      return;
    case KeySource::RawEvents:
      break;
  }
  // The reader reads the key vector when this message comes back, after
  // the server has taken the selection: no release is missed in between.
  // Queries answer 0 until then.
  xcb_discard_reply(connection_, SelectRawKeys(true).sequence);
  SendToReader(kResumeMessage, 0);
}

KeyboardState& Keyboard() {
  static KeyboardState keyboard = [] {
    const char* chosen = std::getenv("DORVO_KEYS");
    const bool keymap = chosen != nullptr && std::strcmp(chosen, "keymap") == 0;
    return KeyboardState(nullptr, keymap ? KeySource::KeymapQueries : KeySource::RawEvents);
  }();
  static const bool reported = [] {
    switch (keyboard.source()) {
      case KeySource::Off:
        Say(keyboard.problem() + ": the hotkeys F8 to F12 are off");
        trace::Note("keys off: " + keyboard.problem());
        break;
      case KeySource::RawEvents:
        trace::Note("keys from raw events");
        break;
      case KeySource::KeymapQueries:
        trace::Note("keys from key vector queries: " + keyboard.problem());
        break;
    }
    return true;
  }();
  static_cast<void>(reported);
  return keyboard;
}

}  // namespace services
