/*
 * Drives the tray menu from a simulated right click to the door command. A test sets up drives,
 * starts the program, opens the menu with a chosen identifier and then inspects the recorded menu,
 * the drive table and the log of system calls. Drives have to be set before the start, because the
 * table is filled once at load; labels may change later, since each showing reads them again.
 * Tests that loop over machines reset the simulator before each start.
 */
#include "feedback/Form1.h"
#include "platform/win32_values.h"
#include "tests/unit/fixture.h"
#include "tray/frmTray.h"

namespace {

class TrayMenuTest : public DorvoTest {
 protected:
  // The worked example: a floppy, a fixed disk, a labelled disc and an
  // empty CD-ROM drive.
  static void ExampleMachine() {
    sim::SetDrive('A', 2);
    sim::SetDrive('C', 3);
    sim::SetCdrom('D', "MY MUSIC");
    sim::SetCdrom('E');
  }
  // The choice is the identifier the simulated menu returns. The default, 0, matches no item and
  // so acts as a dismissed menu. The result describes the menu as it was shown, before the choice
  // took effect.
  static const sim::Menu& OpenMenu(std::int32_t choice = 0) {
    RightClickAndChoose(choice);
    return sim::LastMenu();
  }
};

struct Item {
  std::uint32_t id;
  std::string text;
  std::uint32_t type, state;
};

// Compares item by item in menu order. The size is asserted first, so that the loop can't index
// past the end of a shorter menu.
void ExpectItems(const sim::Menu& menu, const std::vector<Item>& expected) {
  ASSERT_EQ(menu.items.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const sim::MenuItem& item = menu.items[i];
    EXPECT_EQ(item.id, expected[i].id) << "position " << i;
    EXPECT_EQ(item.text, expected[i].text) << "position " << i;
    EXPECT_EQ(item.type, expected[i].type) << "position " << i;
    EXPECT_EQ(item.state, expected[i].state) << "position " << i;
    // 23 is 1 + 2 + 4 + 16: state, identifier, submenu and type.
    EXPECT_EQ(item.mask, 23u);
  }
}

TEST_F(TrayMenuTest, TheWorkedExampleShowsBothDrivesTheSeparatorAndExit) {
  ExampleMachine();
  sim::M().cursor = {700, 590};
  StartProgram();
  // The unused entry at index 0 plus D: and E:; the floppy and the fixed disk are passed over.
  ASSERT_EQ(Tray().Drives.size(), 3u);
  EXPECT_EQ(Tray().Drives[1].MenuId, 1004);
  EXPECT_EQ(Tray().Drives[2].MenuId, 1005);

  const sim::Menu& menu = OpenMenu();
  ExpectItems(menu, {{1004, "My Music (D:)", 0, 0},
                     {1005, "No Disc (E:)", 0, 0},
                     {1001, "/separator/", 2048, 0},
                     {1000, "E&xit", 0, 0}});
  for (int i : {0, 1}) {
    EXPECT_EQ(menu.items[i].unchecked, Tray().MenuPicContainer[0].Picture());
    EXPECT_EQ(menu.items[i].checked, Tray().MenuPicContainer[1].Picture());
  }
  EXPECT_EQ(menu.items[2].checked, nullptr);
  EXPECT_EQ(menu.items[3].checked, nullptr);
  // 0x100 returns the chosen identifier and 0x80 suppresses notification messages.
  EXPECT_EQ(menu.trackFlags, 0x180u);
  EXPECT_EQ(menu.trackedAt.x, 700);
  EXPECT_EQ(menu.trackedAt.y, 590);
  EXPECT_EQ(menu.owner, Tray().hWnd());
  EXPECT_EQ(sim::M().foreground, Tray().hWnd());
  EXPECT_TRUE(menu.destroyed);
  EXPECT_EQ(sim::CallsStartingWith("SetMenuItemBitmaps(100").size(), 2u);
  EXPECT_TRUE(Mci().empty()) << "a dismissed menu sends nothing";
  EXPECT_EQ(fw::Loaded<Form1>(), nullptr);
}

TEST_F(TrayMenuTest, ChoosingADriveTwiceOpensThenClosesItsDoorAndMovesTheCheck) {
  ExampleMachine();
  StartProgram();
  OpenMenu(1004);
  EXPECT_EQ(Tray().Drives[1].IsOpen, fw::kTrue);
  EXPECT_NE(fw::Loaded<Form1>(), nullptr);
  EXPECT_EQ(Mci(), (std::vector<std::string>{"open D: type cdaudio alias DriveD wait",
                                             "set DriveD door open"}));
  // Doors are indexed from A: as 0, so D: is 3.
  EXPECT_TRUE(sim::M().doorOpen[3]);

  const sim::Menu& second = OpenMenu(1004);
  // Checked, because this menu was built while the door was believed open; the same click has
  // since cleared IsOpen.
  EXPECT_EQ(second.items[0].state, 8u);
  EXPECT_EQ(second.items[1].state, 0u);
  EXPECT_EQ(Tray().Drives[1].IsOpen, fw::kFalse);
  // The log still holds the two commands of the first click, so the closing ones are at 2 and 3.
  EXPECT_EQ(Mci().size(), 4u);
  EXPECT_EQ(Mci()[2], "set DriveD door closed");
  EXPECT_EQ(Mci()[3], "close DriveD");
  EXPECT_FALSE(sim::M().doorOpen[3]);
  EXPECT_EQ(OpenMenu().items[0].state, 0u);
}

TEST_F(TrayMenuTest, TheMenuIsDestroyedBeforeTheChoiceIsCarriedOut) {
  ExampleMachine();
  StartProgram();
  OpenMenu(1005);
  // Positions in the call log stand for time: a smaller iterator is an earlier call.
  const auto& calls = sim::M().calls;
  const auto destroyed = std::find(calls.begin(), calls.end(), "DestroyMenu");
  const auto shown = std::find(calls.begin(), calls.end(), "CreateWindow(Form1)");
  const auto command = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
    return c.rfind("mciSendStringA(", 0) == 0;
  });
  EXPECT_LT(destroyed, shown);
  EXPECT_LT(shown, command) << "the notification comes before the door command";
}

TEST_F(TrayMenuTest, IdentifiersFollowTheOrderDrivesAreFoundIn) {
  struct Case {
    std::string cdroms;
    std::size_t separatorAt;
  };
  // No drive, a gap between letters, and a full alphabet. With D: and G: the identifiers are 1004
  // and 1005, the separator is at 2 and the exit item at 3, so the gap leaves no hole in the
  // numbering.
  for (const Case& c : {Case{"", 0}, Case{"DG", 2}, Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26}}) {
    sim::Reset();
    for (char letter : c.cdroms) sim::SetCdrom(letter);
    StartProgram();
    const sim::Menu& menu = OpenMenu();
    ASSERT_EQ(menu.items.size(), c.separatorAt + 2) << c.cdroms;
    for (std::size_t i = 0; i < c.separatorAt; ++i) {
      EXPECT_EQ(menu.items[i].id, 1004 + i);
      EXPECT_EQ(menu.items[i].text, std::string("No Disc (") + c.cdroms[i] + ":)");
    }
    EXPECT_EQ(menu.items[c.separatorAt].id, 1001u);
    EXPECT_EQ(menu.items[c.separatorAt + 1].id, 1000u);
  }
}

TEST_F(TrayMenuTest, CaptionsShowTheCurrentLabelInProperCase) {
  // The menu shows every '&' of a label; the caption itself keeps it single.
  struct Case {
    std::string label, caption, itemText;
  };
  const Case cases[] = {
      {"MY MUSIC", "My Music (D:)", "My Music (D:)"},
      {"MY_MUSIC", "My_music (D:)", "My_music (D:)"},
      {"", "No Disc (D:)", "No Disc (D:)"},
      {"R&B HITS", "R&b Hits (D:)", "R&&b Hits (D:)"},
      {"&&&", "&&& (D:)", "&&&&&& (D:)"},
      {"AUDIO CD", "Audio Cd (D:)", "Audio Cd (D:)"},
  };
  sim::SetCdrom('D');
  StartProgram();
  for (const Case& c : cases) {
    // Changes the label without a restart; each opening must pick it up.
    sim::M().labels[3] = c.label;  // a disc inserted, changed or taken out
    EXPECT_EQ(OpenMenu().items[0].text, c.itemText);
    // The stored caption keeps the single '&', so doubling must not be applied to it in place.
    EXPECT_EQ(Tray().Drives[1].Caption, c.caption);
  }
}

TEST_F(TrayMenuTest, NotificationsInsideOneOpenMenuGiveTheirPicturesBack) {
  sim::SetCdrom('D');
  StartProgram();
  sim::Advance(3000);  // the splash is gone
  const int before = sim::M().livePictures;
  int cycles = 0;
  // Runs while the menu is open, in the middle of ShowTrayMenu, and returns 0 to dismiss it. The
  // notification's timing therefore has to work inside the menu's own message loop.
  sim::M().onTrackPopupMenu = [&](const sim::Menu&) {
    for (; cycles < 20; ++cycles) {
      fw::Show<Form1>();
      // Long enough for the notification to have unloaded itself, as the next line checks.
      sim::Advance(2380);
      EXPECT_EQ(fw::Loaded<Form1>(), nullptr);
      EXPECT_LE(sim::M().livePictures, before) << "cycle " << cycles;
    }
    return 0;
  };
  // Sends the icon's event directly, so that the handler installed above answers for the menu.
  sim::TrayEvent(w32::WM_RBUTTONUP);
  EXPECT_EQ(cycles, 20);
  EXPECT_EQ(sim::M().livePictures, before);
}

TEST_F(TrayMenuTest, AFailingDoorCommandStillFlipsTheCheckAndShowsTheNotification) {
  sim::SetCdrom('D');
  sim::M().mciFailsAll = true;
  StartProgram();
  OpenMenu(1004);
  // IsOpen is flipped before the command is sent and isn't put back on failure.
  EXPECT_EQ(Tray().Drives[1].IsOpen, fw::kTrue);
  EXPECT_NE(fw::Loaded<Form1>(), nullptr);
  // The failed open doesn't stop the door command from being sent.
  EXPECT_EQ(Mci().size(), 2u);
}

TEST_F(TrayMenuTest, ADriveAddedAfterStartIsNeverListed) {
  sim::SetCdrom('D');
  StartProgram();
  sim::SetCdrom('F', "LATE");
  // D:, the separator and the exit item; F: came after the table was filled.
  EXPECT_EQ(OpenMenu().items.size(), 3u);
}

}  // namespace
