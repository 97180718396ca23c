// The Win32 calls of the Linux services as the program makes them, in one
// process set up the way a user starts the program: drives from
// DORVO_DRIVES, a call trace in DORVO_TRACE, and no X display. The tests
// run in order; the first sees the start-up messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/api.h"
#include "platform/linux/services/services.h"
#include "platform/text.h"
#include "platform/win32_values.h"
#include "tests/linux/support.h"

namespace {

// Points at the directory that main holds for the whole run. Path uses it without a null check, so
// nothing may call Path before main has set it.
testsupport::TempDir* scratch = nullptr;

std::string Path(const std::string& name) {
  return *scratch / name;
}

// The trace without its time stamps.
std::vector<std::string> TraceLines() {
  std::vector<std::string> lines;
  std::ifstream in(Path("trace.log"));
  for (std::string line; std::getline(in, line);) {
    // Only the first colon ends the stamp; later ones, as in "D:" or a mci command, stay in the
    // text. A line without a colon is kept whole, and a trace that cannot be opened gives no
    // lines.
    const std::size_t colon = line.find(':');
    lines.push_back(colon == std::string::npos ? line : line.substr(colon + 1));
  }
  return lines;
}

// Whether the lines hold the expected ones in this order, others between.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  // Index of the first expected line not yet met. For expected {A, B} and lines {A, X, B} it goes
  // 1, 1, 2 and the answer is true. One line moves it by one at most, so an expected line listed
  // twice must occur twice.
  std::size_t next = 0;
  for (const std::string& line : lines) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  return next == expected.size();
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(LinuxApiTest, StartReportsSkippedMappingsAndHotkeysOffOnce) {
  // The capture has to begin before the first Start, or its messages would go to the real stderr.
  // The second Start, after calls have been made, must add nothing to them.
  testing::internal::CaptureStderr();
  services::Start();
  // These two calls are also the first ones that the trace test at the end looks for.
  api::GetAsyncKeyState(w32::VK_F12);
  api::GetDriveTypeA("D:\\");
  services::Start();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "dorvo: DORVO_DRIVES entry \"C=/dev/sr0\" maps C:, the system's fixed disk; left out\n"
            "dorvo: no X display (DISPLAY is not set): the hotkeys F8 to F12 are off\n");
}

TEST(LinuxApiTest, DriveTypesFollowTheMapping) {
  // The mapping alone decides: E: is a CD drive (5) although its image does not exist, C: stays a
  // fixed disk (3) although its entry was left out, and letters without an entry answer 1.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"a:\\", 1}, {"C:\\", 3}, {"D:\\", 5}, {"d:\\", 5}, {"E:\\", 5}, {"F:\\", 1}, {"z:\\", 1}};
  for (const auto& [root, type] : cases) EXPECT_EQ(api::GetDriveTypeA(root), type) << root;
}

TEST(LinuxApiTest, DoorCommandsAnswerWithTheirErrorNumbers) {
  // The steps share the open aliases, so their order matters. The second open fails with 289
  // because DriveD is still in use, "Drived" reaches the same alias in another case, and after the
  // close that name gives 263. Opening E: succeeds although its image is missing; the failure
  // shows only when the door is moved.
  const std::pair<const char*, std::uint32_t> steps[] = {
      {"open D: type cdaudio alias DriveD wait", 0},
      {"set DriveD door open", 274},  // an image has no tray
      {"open D: type cdaudio alias DriveD wait", 289},
      {"set Drived door closed", 274},
      {"close DriveD", 0},
      {"close Drived", 263},
      {"set Drived door closed", 263},
      {"open E: type cdaudio alias DriveE wait", 0},
      {"set DriveE door open", 262},  // the image is missing
      {"close DriveE", 0},
      {"open F: type cdaudio alias DriveF wait", 263},
  };
  for (const auto& [command, result] : steps) {
    EXPECT_EQ(api::mciSendStringA(command, nullptr, 0, nullptr), result) << command;
  }
  // Filled with x so that a terminator in the first byte can only come from the call. DriveE was
  // closed by the last steps above, hence 263 again.
  char reply[8] = "xxxxxxx";
  EXPECT_EQ(api::mciSendStringA("close DriveE", reply, sizeof reply, nullptr), 263u);
  EXPECT_EQ(reply[0], '\0') << "no reply text";
  EXPECT_EQ(api::mciSendStringA(nullptr, nullptr, 0, nullptr), 267u);
}

TEST(LinuxApiTest, LabelsAndProperCase) {
  EXPECT_EQ(fw::VolumeLabel("D:"), "MY MUSIC");
  EXPECT_EQ(fw::ProperCase(fw::VolumeLabel("D:")), "My Music");
  // A mapped image that is missing and a letter with no mapping both read as an empty label, not
  // as an error.
  EXPECT_EQ(fw::VolumeLabel("E:"), "");
  EXPECT_EQ(fw::VolumeLabel("F:"), "");
}

TEST(LinuxApiTest, KeysAreUpWithoutAnXServer) {
  for (int vk = w32::VK_F8; vk <= w32::VK_F12; ++vk) EXPECT_EQ(api::GetAsyncKeyState(vk), 0) << vk;
}

// Runs last: everything above is in the trace, in the order it happened.
TEST(LinuxApiTest, TheTraceShowsEveryCallItsReturnAndTheDeviceRequests) {
  // The notes carry full paths, which differ with the scratch directory, so the expected lines are
  // put together here.
  const std::string iso = Path("music.iso");
  const std::string missing = Path("missing.iso");
  const std::vector<std::string> lines = TraceLines();
  // The lines come from several tests, so running this one alone fails. Return lines such as
  // retval=274 are listed after each call they belong to, and each needs its own line in the
  // trace.
  EXPECT_TRUE(InOrder(lines,
                      {
                          "Note drive D:=" + iso,
                          "Note drive E:=" + missing,
                          "Note keys off: no X display (DISPLAY is not set)",
                          "Call GetAsyncKeyState(0x7b)",
                          "Ret  GetAsyncKeyState() retval=0x0",
                          "Call GetDriveTypeA(\"D:\\\\\")",
                          "Ret  GetDriveTypeA() retval=5",
                          "Call GetDriveTypeA(\"a:\\\\\")",
                          "Ret  GetDriveTypeA() retval=1",
                          "Call mciSendStringA(\"open D: type cdaudio alias DriveD wait\",0,0,0)",
                          "Ret  mciSendStringA() retval=0",
                          "Call mciSendStringA(\"set DriveD door open\",0,0,0)",
                          "Note ioctl(" + iso + ",CDROMEJECT)=-1 ENOTTY",
                          "Ret  mciSendStringA() retval=274",
                          "Call mciSendStringA(\"set Drived door closed\",0,0,0)",
                          "Note ioctl(" + iso + ",CDROMCLOSETRAY)=-1 ENOTTY",
                          "Ret  mciSendStringA() retval=274",
                          "Call mciSendStringA(\"close Drived\",0,0,0)",
                          "Ret  mciSendStringA() retval=263",
                          "Call mciSendStringA(\"set DriveE door open\",0,0,0)",
                          "Note open(" + missing + ")=-1 ENOENT",
                          "Ret  mciSendStringA() retval=262",
                          "Note VolumeLabel(D:)=\"MY MUSIC\"",
                          "Note VolumeLabel(E:)=\"\"",
                      }))
      << Joined(lines);
  // Every call returns before the next one is made.
  int open = 0;
  // The counter is 0 between calls and 1 inside one. A nested call would find 1, and a return
  // without a call would give -1. Note lines are passed over, as they may stand inside a call.
  for (const std::string& line : lines) {
    if (line.starts_with("Call ")) {
      EXPECT_EQ(open++, 0) << line;
    } else if (line.starts_with("Ret  ")) {
      EXPECT_EQ(--open, 0) << line;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testsupport::TempDir dir;
  scratch = &dir;
  // Only music.iso is made. missing.iso stays absent on purpose, for the tests of a mapped drive
  // whose image cannot be opened.
  testsupport::MakeIso(Path("music.iso"), "MY MUSIC");
  const std::string drives =
      "D=" + Path("music.iso") + "; E=" + Path("missing.iso") + "; C=/dev/sr0";
  // The environment must be complete before RUN_ALL_TESTS, since the first test starts the
  // services.
  setenv("DORVO_DRIVES", drives.c_str(), 1);
  setenv("DORVO_TRACE", Path("trace.log").c_str(), 1);
  // Both are removed so that settings of the shell that runs the tests cannot change the key
  // results or the expected messages.
  unsetenv("DISPLAY");
  unsetenv("DORVO_KEYS");
  return RUN_ALL_TESTS();
}
