// `dorvo --key`: the key names it takes, the key state a command leaves
// for the hotkeys' poll, and the line that tells the user how to bind the
// keys on Sway and elsewhere.
#include "platform/linux/services/key_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/win32_values.h"

namespace {

using services::KeyCommands;

TEST(KeyCommand, TakesTheHotkeysNamesAndNothingElse) {
  const struct {
    const char* name;
    std::optional<int> virtualKey;
  } cases[] = {
      {"F12", w32::VK_F12},   {"F11", w32::VK_F11}, {"F10", w32::VK_F10},  {"F9", w32::VK_F9},
      {"F8", w32::VK_F8},     {"F7", std::nullopt}, {"F13", std::nullopt}, {"f12", std::nullopt},
      {"F12 ", std::nullopt}, {"", std::nullopt},   {"F1", std::nullopt},  {"F012", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(services::HotkeyNamed(c.name), c.virtualKey);
  }
}

TEST(KeyCommand, NamesItsObjectAfterTheApplicationId) {
  EXPECT_EQ(services::KeysBusName().toStdString(), DORVO_APP_ID);
  EXPECT_EQ(services::KeysInterface().toStdString(), std::string(DORVO_APP_ID) + ".Keys");
  std::string path = "/" + std::string(DORVO_APP_ID);
  for (char& c : path) c = c == '.' ? '/' : c;
  EXPECT_EQ(services::KeysPath().toStdString(), path);
}

// A command is a press and a release: the next query of that key reports
// one press, with the key up, and the one after reports nothing.
TEST(KeyCommand, AKeyGivenIsOnePressForThePoll) {
  const KeyCommands::Clock::time_point now{};
  KeyCommands commands;
  EXPECT_TRUE(commands.Take("F11", now));
  EXPECT_FALSE(commands.Take("F13", now));
  EXPECT_EQ(commands.Query(w32::VK_F12, now), 0);
  EXPECT_EQ(commands.Query(w32::VK_F11, now), 0x0001);
  EXPECT_EQ(commands.Query(w32::VK_F11, now), 0);
  // Two commands between two queries count once, as two quick presses do.
  commands.Take("F8", now);
  commands.Take("F8", now);
  EXPECT_EQ(commands.Query(w32::VK_F8, now), 0x0001);
  EXPECT_EQ(commands.Query(w32::VK_F8, now), 0);
}

TEST(KeyCommand, TellsSwayUsersTheLineToAdd) {
  const struct {
    const char* desktop;  // null: unset
    const char* swaysock;
    bool sway;
  } cases[] = {
      {"sway", nullptr, true},   {"sway:wlroots", nullptr, true},
      {"SWAY", nullptr, true},   {nullptr, "/run/user/1000/sway-ipc.sock", true},
      {"GNOME", nullptr, false}, {"KDE", "", false},
      {nullptr, nullptr, false}, {"swaywm", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.desktop ? c.desktop : "(unset)") + " " +
                 (c.swaysock ? c.swaysock : "(unset)"));
    if (c.desktop)
      setenv("XDG_CURRENT_DESKTOP", c.desktop, 1);
    else
      unsetenv("XDG_CURRENT_DESKTOP");
    if (c.swaysock)
      setenv("SWAYSOCK", c.swaysock, 1);
    else
      unsetenv("SWAYSOCK");
    EXPECT_EQ(services::SwaySession(), c.sway);
  }
  EXPECT_NE(services::KeyCommandHint(true).find("bindsym F12 exec dorvo --key F12"),
            std::string::npos);
  EXPECT_EQ(services::KeyCommandHint(false).find("bindsym"), std::string::npos);
  EXPECT_NE(services::KeyCommandHint(false).find("dorvo --key F12"), std::string::npos);
}

}  // namespace
