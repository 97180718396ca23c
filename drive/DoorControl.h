// Moving a CD-ROM drive's door through MCI command strings. The drive letter
// is used unchanged, case included, and becomes part of the device alias
// "Drive" + letter, which is the only link between an open and a later
// close. Nothing is stored here and nothing is reported back.
#pragma once

#include <string>

namespace DoorControl {

// Opens the drive's CD audio device under its alias, then ejects the tray.
void OpenDoor(std::string letter);
// Retracts the tray of the device open under the alias, then closes it.
void CloseDoor(std::string letter);

}  // namespace DoorControl
