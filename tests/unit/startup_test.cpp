/*
 * Starts the whole program on a simulated machine and checks the start-up sequence, the tray icon,
 * its menu and the exit. The simulation logs system calls, shell messages and menus in sim::M(),
 * and the tests read those logs along with the forms that are loaded. Refusals and drives are set
 * before StartProgram, because the windows and the icon are created during that call.
 */
#include <cstring>

#include "feedback/Form1.h"
#include "feedback/Startup.h"
#include "hotkeys/Hotkeys.h"
#include "platform/win32_values.h"
#include "tests/unit/fixture.h"
#include "tray/frmTray.h"

namespace {

class StartupTest : public DorvoTest {};

// Finds the first logged call that begins with the prefix; rfind with position 0 compares only at
// the start of the string. If none matches, the test is marked failed but goes on, and the
// returned size is one past the last valid index, so use the result for comparing order, not for
// indexing.
std::size_t IndexOfCall(const std::string& prefix) {
  const auto& calls = sim::M().calls;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind(prefix, 0) == 0) return i;
  }
  ADD_FAILURE() << "no call starting with " << prefix;
  return calls.size();
}

TEST_F(StartupTest, RunsItsStepsInOrderAndNeverShowsTheTrayWindow) {
  sim::SetCdrom('D');
  StartProgram();
  const std::size_t icon = IndexOfCall("Shell_NotifyIconA(0)");
  const std::size_t table = IndexOfCall("GetDriveTypeA(A:\\)");
  const std::size_t splash = IndexOfCall("CreateWindow(Startup)");
  const std::size_t shown = IndexOfCall("ShowWindow(Startup)");
  const std::size_t monitor = IndexOfCall("CreateWindow(Hotkeys)");
  // The window has to exist before the icon is added, because the icon record carries its handle.
  EXPECT_LT(IndexOfCall("CreateWindow(frmTray)"), icon);
  EXPECT_LT(icon, table);
  EXPECT_LT(table, splash);
  EXPECT_LT(shown, monitor);
  EXPECT_TRUE(sim::CallsStartingWith("ShowWindow(frmTray)").empty());
  EXPECT_TRUE(sim::CallsStartingWith("ShowWindow(Hotkeys)").empty());
  // The three are frmTray, Startup and Hotkeys; the last is loaded without being shown.
  EXPECT_EQ(fw::LoadedCount(), 3);
  ASSERT_EQ(Tray().Drives.size(), 2u);
}

TEST_F(StartupTest, HandsTheShellTheIconRecordByteForByte) {
  StartProgram();
  ASSERT_EQ(sim::M().shellCalls.size(), 1u);
  const sim::ShellCall& add = sim::M().shellCalls[0];
  EXPECT_EQ(add.message, 0u);
  platform::NotifyIconDataA record;
  // The size must match before the copy, or memcpy could read past the logged bytes.
  ASSERT_EQ(add.bytes.size(), sizeof record);
  std::memcpy(&record, add.bytes.data(), sizeof record);
  EXPECT_EQ(record.cbSize, sizeof record);
  EXPECT_EQ(record.hWnd, Tray().hWnd());
  EXPECT_EQ(record.uID, 1u);
  EXPECT_EQ(record.uFlags, 7u);
  EXPECT_EQ(record.uCallbackMessage, 512u);
  EXPECT_EQ(record.hIcon, Tray().TrayI.Picture());
  EXPECT_NE(record.hIcon, nullptr);
  const std::string tip(record.szTip, sizeof record.szTip);
  // Building the string with an explicit size keeps what follows the terminator: 19 characters,
  // one null and 44 spaces fill all 64 bytes of the field.
  EXPECT_EQ(tip, std::string("Dorvo (Right Click)") + '\0' + std::string(44, ' '));
  EXPECT_EQ(sim::CallsStartingWith("LoadIcon(101,16x16)").size(), 1u);
}

TEST_F(StartupTest, OnlyARightButtonReleaseOpensTheMenu) {
  StartProgram();
  for (std::uint32_t code : {512u, 513u, 514u, 515u, 516u, 518u, 519u, 520u, 521u, 0u}) {
    sim::TrayEvent(code);
  }
  EXPECT_TRUE(sim::M().menus.empty());
  sim::TrayEvent(517);
  EXPECT_EQ(sim::M().menus.size(), 1u);
}

TEST_F(StartupTest, ARightClickWhileTheMenuIsOpenOpensNoSecondMenuAndTimersGoOn) {
  StartProgram();
  int pollsDuringMenu = 0;
  // This hook runs while the menu is open, inside the outer TrayEvent(517), so the clicks it sends
  // arrive re-entrantly. Returning 0 closes the menu with nothing chosen.
  sim::M().onTrackPopupMenu = [&](const sim::Menu&) {
    const std::size_t before = sim::CallsStartingWith("GetAsyncKeyState(123)").size();
    sim::TrayEvent(516);
    sim::TrayEvent(517);
    sim::Advance(2500);
    pollsDuringMenu =
        static_cast<int>(sim::CallsStartingWith("GetAsyncKeyState(123)").size() - before);
    return 0;
  };
  sim::TrayEvent(517);
  EXPECT_EQ(sim::M().menus.size(), 1u);
  // One poll per simulated millisecond shows that the open menu holds up no timer; 2500 ms also
  // takes the splash past its 2000 ms limit.
  EXPECT_EQ(pollsDuringMenu, 2500);
  EXPECT_FALSE(fw::Loaded<Startup>()->Visible()) << "the splash hid itself during the menu";
  EXPECT_EQ(Tray().TrayBusy, fw::kFalse);

  sim::M().onTrackPopupMenu = nullptr;
  sim::TrayEvent(517);  // once closed, the next right-click opens it again
  EXPECT_EQ(sim::M().menus.size(), 2u);
}

TEST_F(StartupTest, UnloadingTheTrayWindowRemovesTheIcon) {
  StartProgram();
  // Keep the handle now, since the form is gone by the time the removal record is compared with
  // it.
  const platform::Hwnd tray = Tray().hWnd();
  sim::WindowOf(tray)->host->NativeClose(fw::kFromSessionEnd);
  ASSERT_EQ(sim::M().shellCalls.size(), 2u);
  const sim::ShellCall& remove = sim::M().shellCalls[1];
  EXPECT_EQ(remove.message, 2u);
  platform::NotifyIconDataA record;
  std::memcpy(&record, remove.bytes.data(), sizeof record);
  EXPECT_EQ(record.cbSize, sizeof record);
  EXPECT_EQ(record.hWnd, tray);
  EXPECT_EQ(record.uID, 1u);
  EXPECT_TRUE(sim::M().trayIcons.empty());
  EXPECT_EQ(fw::Loaded<frmTray>(), nullptr);
}

TEST_F(StartupTest, ARefusedIconStillEndsWithTheSplashShownAndTheMonitorLoaded) {
  sim::M().shellRefuses = true;
  sim::SetCdrom('D');
  StartProgram();
  EXPECT_TRUE(sim::M().trayIcons.empty());
  EXPECT_FALSE(sim::TrayEvent(517));
  EXPECT_TRUE(fw::Loaded<Startup>()->Visible());
  ASSERT_NE(fw::Loaded<Hotkeys>(), nullptr);
  sim::KeyDown(0x7B);  // the hotkeys work without an icon
  sim::Advance(1);
  // The hotkey path spells the drive in lower case, "d:" and "Drived", while the menu path in the
  // next test sends "D:" and "DriveD".
  EXPECT_EQ(Mci().front(), "open d: type cdaudio alias Drived wait");
}

TEST_F(StartupTest, ARestartedShellGetsTheSameIconRecordAgain) {
  // A shell that refused the icon at start (not ready yet), then one that
  // restarts after a crash: each time the icon is added again.
  sim::M().shellRefuses = true;
  sim::SetCdrom('D', "MY MUSIC");
  StartProgram();
  sim::M().shellRefuses = false;
  for (std::size_t restart = 1; restart <= 2; ++restart) {
    sim::RestartShell();
    // The refused attempt at start is logged too, so the first restart makes two calls and the
    // second makes three.
    ASSERT_EQ(sim::M().shellCalls.size(), restart + 1);
    const sim::ShellCall& again = sim::M().shellCalls.back();
    EXPECT_EQ(again.message, w32::NIM_ADD);
    EXPECT_EQ(again.bytes, sim::M().shellCalls.front().bytes) << "restart " << restart;
    EXPECT_EQ(again.result, 1);
    EXPECT_EQ(sim::M().trayIcons.size(), 1u);
  }
  RightClickAndChoose(1004);  // the icon works
  EXPECT_EQ(Mci().front(), "open D: type cdaudio alias DriveD wait");
  // Three forms come from the start and the fourth from the menu choice.
  EXPECT_EQ(fw::LoadedCount(), 4) << "nothing else was loaded or unloaded";
}

TEST_F(StartupTest, AFailingStepIsAbandonedAndTheNextOneRuns) {
  sim::M().refusedWindows = {"Startup"};
  StartProgram();
  EXPECT_EQ(fw::Loaded<Startup>(), nullptr);
  EXPECT_NE(fw::Loaded<Hotkeys>(), nullptr);
  EXPECT_TRUE(sim::M().messageBoxes.empty()) << "the load recovers quietly";

  // The second case needs a fresh machine, and its refusal is set after the reset so that it
  // applies to the new start.
  sim::Reset();
  sim::M().refusedWindows = {"Hotkeys"};
  StartProgram();
  EXPECT_NE(fw::Loaded<frmTray>(), nullptr);
  EXPECT_EQ(sim::M().trayIcons.size(), 1u);
  EXPECT_TRUE(sim::M().messageBoxes.empty());
}

TEST_F(StartupTest, ExitRemovesTheIconAndEndsTheProgramEvenMidNotification) {
  sim::SetCdrom('D');
  StartProgram();
  sim::KeyTap(0x7B);
  sim::Advance(500);  // the notification is holding
  // Finding Form1 loaded proves that Exit really lands in the middle of a notification.
  ASSERT_NE(fw::Loaded<Form1>(), nullptr);
  // Counted before Exit, so that commands already sent by the key tap are not blamed on it.
  const std::size_t commands = Mci().size();
  RightClickAndChoose(1000);
  EXPECT_TRUE(sim::M().trayIcons.empty());
  EXPECT_EQ(fw::LoadedCount(), 0);
  EXPECT_TRUE(sim::M().quitRequested);
  EXPECT_EQ(Mci().size(), commands) << "Exit sends no door command";
  EXPECT_EQ(sim::RunningTimerCount(), 0);
  for (const sim::Region& region : sim::M().regions) EXPECT_TRUE(region.released);
}

}  // namespace
