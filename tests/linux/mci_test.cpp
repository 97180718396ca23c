// The multimedia service's interpreter on a fake set of drives: each script
// is a run of commands with the answer and the door movement expected of
// each, and the devices left open at its end.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/mci/mci.h"

namespace {

// D: and E: are CD-ROM drives; a door fails where a test says so.
class FakeDrives final : public mci::Drives {
 public:
  // Drives are counted from 0 for A:, so 3 is D: and 4 is E:.
  bool IsCdDrive(int drive) const override { return drive == 3 || drive == 4; }
  std::uint32_t MoveDoor(int drive, bool open) override {
    // The movement is noted before the failure is looked up, so a failing door leaves its trace
    // too: with failures {3: error}, opening D: adds "D open" and then returns the error.
    moves.push_back(std::string(1, static_cast<char>('A' + drive)) + (open ? " open" : " closed"));
    const auto failure = failures.find(drive);
    return failure == failures.end() ? 0 : failure->second;
  }

  // A drive that is not in the map moves without error.
  std::map<int, std::uint32_t> failures;  // drive -> error number
  // Grows over a whole script; the test cuts out the part that each step added.
  std::vector<std::string> moves;
};

// One command with its expected effects. Steps build on each other, because the open aliases carry
// over from one to the next.
struct Step {
  const char* command;
  std::uint32_t result;
  // Must not be null: the test reads its first character to tell a movement from none.
  const char* move;  // the door movement the step makes, or ""
};

// A run of steps that starts with no open device and drives that have not moved.
struct Script {
  const char* name;
  std::vector<Step> steps;
  // The aliases stand here in lower case, whatever case the open command used: "alias DriveD" is
  // expected as "drived=D".
  const char* openAfter;  // "alias=drive" of the open devices, in alias order
  // The default lets a script whose doors all work leave the map out.
  std::map<int, std::uint32_t> failures = {};
};

// Turns the open devices into one line that can be compared with openAfter. The aliases {"drived":
// 3, "drivee2": 4} give "drived=D,drivee2=E", and no open device gives an empty text. The result
// relies on the container being walked in alias order.
std::string Describe(const mci::Aliases& aliases) {
  std::string text;
  for (const auto& [alias, drive] : aliases) {
    if (!text.empty()) text += ",";
    text += alias + "=" + static_cast<char>('A' + drive);
  }
  return text;
}

// Besides the answers, the last text of each script shows what failures leave behind. In the
// malformed commands only one open succeeds, and neither the failed ones nor the refused "close
// DriveD now" change the list, so "drived=D" remains. An open without an alias is listed under its
// device name in lower case, colon included: "open E: type cdaudio" leaves "e:=E".
const Script kScripts[] = {
    {"open, eject, retract and close",
     {{"open D: type cdaudio alias DriveD wait", 0, ""},
      {"set DriveD door open", 0, "D open"},
      {"set DriveD door closed", 0, "D closed"},
      {"close DriveD", 0, ""}},
     ""},
    {"aliases match without regard to case",
     {{"open D: type cdaudio alias DriveD wait", 0, ""},
      {"set Drived door open", 0, "D open"},
      {"set DRIVED door closed", 0, "D closed"},
      {"close drived", 0, ""},
      {"close DriveD", mci::kInvalidDeviceName, ""}},
     ""},
    {"an open under a taken alias fails and the first device stays",
     {{"open D: type cdaudio alias DriveD wait", 0, ""},
      {"open D: type cdaudio alias DriveD wait", mci::kDuplicateAlias, ""},
      {"open E: type cdaudio alias driveD wait", mci::kDuplicateAlias, ""},
      {"set DriveD door open", 0, "D open"}},
     "drived=D"},
    {"commands on an alias that is not open fail and move nothing",
     {{"set DriveD door open", mci::kInvalidDeviceName, ""},
      {"set DriveD door closed", mci::kInvalidDeviceName, ""},
      {"close DriveD", mci::kInvalidDeviceName, ""},
      {"open D: type cdaudio alias DriveD wait", 0, ""},
      {"close DriveD", 0, ""},
      {"set DriveD door open", mci::kInvalidDeviceName, ""}},
     ""},
    {"only a CD-ROM drive opens",
     {{"open F: type cdaudio alias DriveF wait", mci::kInvalidDeviceName, ""},
      {"open C: type cdaudio alias DriveC wait", mci::kInvalidDeviceName, ""},
      {"open : type cdaudio alias Drive wait", mci::kInvalidDeviceName, ""},
      {"open DD: type cdaudio alias DriveD wait", mci::kInvalidDeviceName, ""},
      {"open 1: type cdaudio alias Drive1 wait", mci::kInvalidDeviceName, ""},
      {"open D: type waveaudio alias DriveD wait", mci::kInvalidDeviceName, ""},
      {"set Drive door open", mci::kInvalidDeviceName, ""}},
     ""},
    {"one device per alias, several aliases per drive",
     {{"open e: type cdaudio alias Drivee wait", 0, ""},
      {"open E: type cdaudio alias DriveE2 wait", 0, ""},
      {"open D: type cdaudio alias DriveD wait", 0, ""},
      {"set DriveE2 door open", 0, "E open"},
      {"close Drivee", 0, ""},
      {"set DriveE2 door closed", 0, "E closed"}},
     "drived=D,drivee2=E"},
    {"a door that fails gives the drive's error, and the device stays open",
     {{"open D: type cdaudio alias DriveD wait", 0, ""},
      {"set DriveD door open", mci::kUnsupportedFunction, "D open"},
      {"set DriveD door closed", mci::kUnsupportedFunction, "D closed"},
      {"close DriveD", 0, ""}},
     "",
     {{3, mci::kUnsupportedFunction}}},
    {"keywords in any case and order; the device name is the alias without one",
     {{"OPEN D: TYPE CDAUDIO ALIAS DriveD WAIT", 0, ""},
      {"open e: alias x wait type CDAudio", 0, ""},
      {"open E: type cdaudio", 0, ""},
      {"Set X Door Open Wait", 0, "E open"},
      {"set e: door closed", 0, "E closed"},
      {"\tset  DriveD\tdoor  open ", 0, "D open"},
      {"close DriveD wait", 0, ""}},
     "e:=E,x=E"},
    {"malformed commands",
     {{"", mci::kMissingCommandString, ""},
      {"   ", mci::kMissingCommandString, ""},
      {"play DriveD", mci::kUnrecognizedCommand, ""},
      {"eject", mci::kUnrecognizedCommand, ""},
      {"open", mci::kMissingDeviceName, ""},
      {"close", mci::kMissingDeviceName, ""},
      {"open D: alias DriveD wait", mci::kExtensionNotFound, ""},
      {"open D: type", mci::kMissingStringArgument, ""},
      {"open D: type cdaudio alias", mci::kMissingStringArgument, ""},
      {"open D: type cdaudio alias A alias B", mci::kDuplicateFlags, ""},
      {"open D: type cdaudio wait wait", mci::kDuplicateFlags, ""},
      {"open D: type cdaudio shareable", mci::kUnrecognizedKeyword, ""},
      {"open D: type cdaudio alias DriveD wait", 0, ""},
      {"set DriveD", mci::kMissingParameter, ""},
      {"set DriveD door", mci::kUnrecognizedKeyword, ""},
      {"set DriveD door ajar", mci::kUnrecognizedKeyword, ""},
      {"set DriveD time format tmsf", mci::kUnrecognizedKeyword, ""},
      {"set DriveD door open door closed", mci::kFlagsNotCompatible, ""},
      {"set DriveD door open door open", mci::kDuplicateFlags, ""},
      {"close DriveD now", mci::kUnrecognizedKeyword, ""}},
     "drived=D"},
};

TEST(MciInterpreterTest, ScriptsGiveTheirAnswersMovesAndOpenDevices) {
  for (const Script& script : kScripts) {
    SCOPED_TRACE(script.name);
    // Drives and aliases are new for each script, so a device left open by one cannot turn up as a
    // duplicate alias in the next.
    FakeDrives drives;
    drives.failures = script.failures;
    mci::Aliases aliases;
    for (const Step& step : script.steps) {
      // Marks where this step's movements begin in the list that the whole script shares.
      const std::size_t movesBefore = drives.moves.size();
      EXPECT_EQ(mci::Run(step.command, aliases, drives), step.result) << step.command;
      // An empty move becomes an empty list, not a list with one empty text. A step that should
      // move nothing thus fails on any movement, and a step that should move a door once fails if
      // it moves twice.
      const std::vector<std::string> expected =
          *step.move ? std::vector<std::string>{step.move} : std::vector<std::string>{};
      const std::vector<std::string> made(drives.moves.begin() + movesBefore, drives.moves.end());
      EXPECT_EQ(made, expected) << step.command;
    }
    // Checked once after the last step, so it also catches a failed command that opened or closed
    // a device without showing it in its answer.
    EXPECT_EQ(Describe(aliases), script.openAfter);
  }
}

}  // namespace
