/*
 * Checks the command strings that DoorControl sends to open and close a CD door, and how the
 * simulated doors react to them. A table holds the two strings expected per operation, and the
 * tests compare them with Mci(), which returns a copy of what the simulated machine has recorded
 * since its last reset or clear.
 */
#include "drive/DoorControl.h"
#include "tests/unit/fixture.h"

namespace {

using Strings = std::vector<std::string>;

struct DoorCase {
  const char* letter;
  Strings open;
  Strings close;
};

// The letter goes into the strings as given: "e" yields the alias Drivee, and an empty letter
// still yields both commands, under the alias Drive.
const DoorCase kDoorCases[] = {
    {"E",
     {"open E: type cdaudio alias DriveE wait", "set DriveE door open"},
     {"set DriveE door closed", "close DriveE"}},
    {"e",
     {"open e: type cdaudio alias Drivee wait", "set Drivee door open"},
     {"set Drivee door closed", "close Drivee"}},
    {"",
     {"open : type cdaudio alias Drive wait", "set Drive door open"},
     {"set Drive door closed", "close Drive"}},
};

class DoorControlTest : public DorvoTest {};

TEST_F(DoorControlTest, SendsExactlyTwoCommandsPerOperationInOrder) {
  for (const DoorCase& c : kDoorCases) {
    sim::Reset();
    DoorControl::OpenDoor(c.letter);
    EXPECT_EQ(Mci(), c.open) << "letter '" << c.letter << "'";
    // Without this the list would still hold the two open commands, and the comparison after
    // CloseDoor would see four strings instead of two.
    sim::M().mciCommands.clear();
    DoorControl::CloseDoor(c.letter);
    EXPECT_EQ(Mci(), c.close) << "letter '" << c.letter << "'";
  }
}

TEST_F(DoorControlTest, AsksForNoReplyTextAndNoCallback) {
  DoorControl::OpenDoor("E");
  for (const std::string& call : sim::CallsStartingWith("mciSendStringA(")) {
    EXPECT_NE(call.find(",null,0,null)="), std::string::npos) << call;
  }
}

TEST_F(DoorControlTest, SecondCommandIsSentWhenTheFirstFails) {
  sim::M().mciFailsAll = true;
  DoorControl::OpenDoor("D");
  DoorControl::CloseDoor("D");
  // Two operations of two commands each: a failed first command does not hold back the second.
  EXPECT_EQ(Mci().size(), 4u);
}

TEST_F(DoorControlTest, DoorsFollowTheAliasLeftByAnEarlierOpen) {
  sim::SetCdrom('D');
  // Doors are indexed from A = 0, so D is 3.
  const auto door = [] { return sim::M().doorOpen[3]; };

  DoorControl::CloseDoor("D");  // nothing open under DriveD: nothing moves
  EXPECT_FALSE(door());
  DoorControl::OpenDoor("D");
  EXPECT_TRUE(door());
  sim::M().doorOpen[3] = false;  // closed by hand
  DoorControl::OpenDoor("D");    // the alias is taken, yet the eject still acts
  EXPECT_TRUE(door());
  EXPECT_TRUE(sim::CallsStartingWith("mciSendStringA(open D:").back().ends_with("=289"));
  DoorControl::CloseDoor("D");
  EXPECT_FALSE(door());
  EXPECT_TRUE(sim::M().mciAliases.empty());
  DoorControl::OpenDoor("D");  // opened afresh after the close
  EXPECT_TRUE(door());
}

}  // namespace
