// The key state on a private X server: keys pressed through XTEST reach it
// as raw events, whichever client has the focus or the grab, and
// through the key-vector fallback; with no server, every key is up. Keys
// are pressed through XTEST on a connection that holds them.
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/services/keys.h"
#include "platform/win32_values.h"
#include "tests/linux/xvfb.h"

namespace {

using services::KeyboardState;
using services::KeySource;

constexpr int kVkF8 = w32::VK_F8, kVkF9 = w32::VK_F9, kVkF10 = w32::VK_F10, kVkF11 = w32::VK_F11,
              kVkF12 = w32::VK_F12;
constexpr std::uint32_t kKeysymF8 = 0xFFC5, kKeysymF9 = 0xFFC6, kKeysymF10 = 0xFFC7,
                        kKeysymF11 = 0xFFC8, kKeysymF12 = 0xFFC9, kKeysymA = 'a';

class KeysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testsupport::Xvfb; }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  static const char* display() { return server_->display().c_str(); }

  static testsupport::Xvfb* server_;
  testsupport::KeyPresser keyboard_{server_->display()};
};

testsupport::Xvfb* KeysTest::server_ = nullptr;

// What each source must answer: down now, pressed since the last query.
void ExpectHeldAndReleased(KeyboardState& keys, testsupport::KeyPresser& keyboard) {
  EXPECT_EQ(keys.Query(kVkF12), 0x0000);
  keyboard.Down(kKeysymF12);
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF12), 0x8001) << "went down since the last query";
  EXPECT_EQ(keys.Query(kVkF11), 0x0000) << "another key";
  EXPECT_EQ(keys.Query(kVkF12), 0x8000) << "still down, no new press";
  keyboard.Up(kKeysymF12);
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF12), 0x0000);
}

TEST_F(KeysTest, RawEventsGiveHeldAndReleasedKeys) {
  KeyboardState keys(display());
  ASSERT_EQ(keys.source(), KeySource::RawEvents) << keys.problem();
  ExpectHeldAndReleased(keys, keyboard_);
}

TEST_F(KeysTest, KeyVectorQueriesGiveHeldAndReleasedKeys) {
  KeyboardState keys(display(), KeySource::KeymapQueries);
  ASSERT_EQ(keys.source(), KeySource::KeymapQueries);
  ExpectHeldAndReleased(keys, keyboard_);
}

// A press and release between two queries leaves only the "pressed" bit,
// which the next query clears.
TEST_F(KeysTest, RawEventsCatchATapBetweenQueries) {
  KeyboardState keys(display());
  ASSERT_EQ(keys.source(), KeySource::RawEvents) << keys.problem();
  EXPECT_EQ(keys.Query(kVkF12), 0x0000);
  keyboard_.Down(kKeysymF12);
  keyboard_.Up(kKeysymF12);
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF12), 0x0001);
  EXPECT_EQ(keys.Query(kVkF12), 0x0000);
}

// xdotool's keys come through XTEST too. It ends only once the server has
// handled its requests, and a key it left down stays down.
TEST_F(KeysTest, XdotoolKeysArriveAsRawEvents) {
  KeyboardState keys(display());
  ASSERT_EQ(keys.source(), KeySource::RawEvents) << keys.problem();
  EXPECT_EQ(keys.Query(kVkF11), 0x0000);
  ASSERT_EQ(server_->Xdotool("keydown F11"), 0);
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF11), 0x8001);
  EXPECT_EQ(keys.Query(kVkF11), 0x8000);
  ASSERT_EQ(server_->Xdotool("keyup F11"), 0);
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF11), 0x0000);
  ASSERT_EQ(server_->Xdotool("keydown F11 keyup F11"), 0);
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF11), 0x0001);
  EXPECT_EQ(keys.Query(kVkF11), 0x0000);
}

TEST_F(KeysTest, EachFunctionKeyIsItsOwn) {
  KeyboardState keys(display());
  ASSERT_EQ(keys.source(), KeySource::RawEvents) << keys.problem();
  struct Binding {
    const char* name;
    std::uint32_t keysym;
    int vk;
  };
  const Binding bindings[] = {{"F8", kKeysymF8, kVkF8},
                              {"F9", kKeysymF9, kVkF9},
                              {"F10", kKeysymF10, kVkF10},
                              {"F11", kKeysymF11, kVkF11},
                              {"F12", kKeysymF12, kVkF12}};
  for (const Binding& held : bindings) {
    keyboard_.Down(held.keysym);
    keys.Sync();
    for (const Binding& other : bindings) {
      EXPECT_EQ(keys.Query(other.vk), other.vk == held.vk ? 0x8001 : 0x0000)
          << held.name << " held, " << other.name << " asked";
    }
    keyboard_.Up(held.keysym);
    keys.Sync();
    EXPECT_EQ(keys.Query(held.vk), 0x0000) << held.name;
  }
}

TEST_F(KeysTest, KeysOutsideTheFunctionKeysAnswerNothing) {
  KeyboardState keys(display());
  ASSERT_EQ(keys.source(), KeySource::RawEvents) << keys.problem();
  keyboard_.Down(kKeysymA);
  keys.Sync();
  for (int vk : {0x41, 0x61, 0x00, 0xFF, -1, 256, 0x10000}) EXPECT_EQ(keys.Query(vk), 0) << vk;
}

TEST_F(KeysTest, KeysHeldBeforeTheStartShowAsDown) {
  keyboard_.Down(kKeysymF9);
  KeyboardState keys(display());
  ASSERT_EQ(keys.source(), KeySource::RawEvents) << keys.problem();
  EXPECT_EQ(keys.Query(kVkF9), 0x8000);
  keyboard_.Up(kKeysymF9);
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF9), 0x0000);
}

// While the desktop portal gives the keys, X's are not read: a press made
// then does not count once X serves again, and a key still held then shows
// as down without a press.
TEST_F(KeysTest, APauseCountsNoPressAndTheResumeReadsTheKeysAfresh) {
  for (KeySource source : {KeySource::RawEvents, KeySource::KeymapQueries}) {
    SCOPED_TRACE(source == KeySource::RawEvents ? "raw events" : "key vector queries");
    KeyboardState keys(display(), source);
    ASSERT_EQ(keys.source(), source) << keys.problem();
    EXPECT_EQ(keys.Query(kVkF12), 0x0000);
    keys.Pause();
    keyboard_.Down(kKeysymF12);
    keyboard_.Down(kKeysymF11);
    keys.Sync();
    EXPECT_EQ(keys.Query(kVkF12), 0x0000) << "paused";
    keyboard_.Up(kKeysymF12);
    keys.Resume();
    keys.Sync();
    EXPECT_EQ(keys.Query(kVkF12), 0x0000) << "pressed and released during the pause";
    EXPECT_EQ(keys.Query(kVkF11), 0x8000) << "held across the resume";
    keyboard_.Up(kKeysymF11);
    keyboard_.Down(kKeysymF12);
    keys.Sync();
    EXPECT_EQ(keys.Query(kVkF11), 0x0000);
    EXPECT_EQ(keys.Query(kVkF12), 0x8001) << "a press after the resume";
    keyboard_.Up(kKeysymF12);
  }
}

// A menu grabs the keyboard while it is open; the keys still count.
TEST_F(KeysTest, RawEventsArriveWhileAnotherClientGrabsTheKeyboard) {
  KeyboardState keys(display());
  ASSERT_EQ(keys.source(), KeySource::RawEvents) << keys.problem();
  const testsupport::XConnection grabber(display());
  xcb_grab_keyboard_reply_t* grab =
      xcb_grab_keyboard_reply(grabber.get(),
                              xcb_grab_keyboard(grabber.get(), 1, grabber.root(), XCB_CURRENT_TIME,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                              nullptr);
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(grab->status, XCB_GRAB_STATUS_SUCCESS);
  std::free(grab);

  keyboard_.Down(kKeysymF12);
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF12), 0x8001);
  keyboard_.Up(kKeysymF12);
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF12), 0x0000);
}

// The keys are found by their symbols: a keyboard mapping changed while the
// program runs (a layout switched) moves F12 along.
TEST_F(KeysTest, AChangedKeyboardMappingIsFollowed) {
  KeyboardState keys(display());
  ASSERT_EQ(keys.source(), KeySource::RawEvents) << keys.problem();
  const testsupport::XConnection admin(display());
  const xcb_setup_t* setup = xcb_get_setup(admin.get());
  // A key code with no symbol on it, to give F12 to.
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(admin.get());
  xcb_keycode_t spare = 0;
  for (int code = setup->max_keycode; code >= setup->min_keycode && spare == 0; --code) {
    if (xcb_key_symbols_get_keysym(symbols, static_cast<xcb_keycode_t>(code), 0) == 0) {
      spare = static_cast<xcb_keycode_t>(code);
    }
  }
  xcb_key_symbols_free(symbols);
  ASSERT_NE(spare, 0);

  const xcb_keysym_t f12 = kKeysymF12, none = 0;
  xcb_change_keyboard_mapping(admin.get(), 1, spare, 1, &f12);
  xcb_test_fake_input(admin.get(), XCB_KEY_PRESS, spare, XCB_CURRENT_TIME, admin.root(), 0, 0, 0);
  admin.RoundTrip();
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF12), 0x8001);
  xcb_test_fake_input(admin.get(), XCB_KEY_RELEASE, spare, XCB_CURRENT_TIME, admin.root(), 0, 0, 0);
  xcb_change_keyboard_mapping(admin.get(), 1, spare, 1, &none);
  admin.RoundTrip();
  keys.Sync();
  EXPECT_EQ(keys.Query(kVkF12), 0x0000);
}

TEST(KeysWithoutServerTest, AServerThatGoesAwayLeavesEveryKeyUp) {
  auto server = std::make_unique<testsupport::Xvfb>();
  KeyboardState keys(server->display().c_str());
  ASSERT_EQ(keys.source(), KeySource::RawEvents) << keys.problem();
  {
    testsupport::KeyPresser keyboard(server->display());
    keyboard.Down(kKeysymF12);
    keys.Sync();
    EXPECT_EQ(keys.Query(kVkF12), 0x8001);
  }
  server.reset();
  // The reader finds the connection closed on its own; queries do not ask.
  for (int wait = 0; wait < 1000 && keys.source() != KeySource::Off; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(keys.source(), KeySource::Off);
  EXPECT_EQ(keys.Query(kVkF12), 0);
  keys.Sync();  // returns: there is no server to wait for
  EXPECT_NE(keys.problem().find("closed the connection"), std::string::npos) << keys.problem();
}

TEST(KeysWithoutServerTest, NoDisplayMeansEveryKeyIsUp) {
  const char* saved = std::getenv("DISPLAY");
  const std::string previous = saved != nullptr ? saved : "";
  unsetenv("DISPLAY");
  KeyboardState keys(nullptr);
  if (saved != nullptr) setenv("DISPLAY", previous.c_str(), 1);
  EXPECT_EQ(keys.source(), KeySource::Off);
  EXPECT_NE(keys.problem().find("DISPLAY is not set"), std::string::npos) << keys.problem();
  EXPECT_EQ(keys.Query(kVkF12), 0);
  keys.Sync();  // no server to wait for
}

TEST(KeysWithoutServerTest, AServerThatIsNotThereMeansEveryKeyIsUp) {
  KeyboardState keys(":9999");
  EXPECT_EQ(keys.source(), KeySource::Off);
  EXPECT_NE(keys.problem().find("cannot connect to the X display :9999"), std::string::npos)
      << keys.problem();
  EXPECT_EQ(keys.Query(kVkF12), 0);
}

}  // namespace
