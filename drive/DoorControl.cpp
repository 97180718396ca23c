#include "drive/DoorControl.h"

#include "platform/api.h"

namespace DoorControl {
namespace {

// The status is not examined: a failed first command never stops the second.
void Send(const std::string& command) {
  api::mciSendStringA(command.c_str(), nullptr, 0, nullptr);
}

}  // namespace

void OpenDoor(std::string letter) {
  const std::string alias = "Drive" + letter;
  Send("open " + letter + ": type cdaudio alias " + alias + " wait");
  Send("set " + alias + " door open");
}

void CloseDoor(std::string letter) {
  const std::string alias = "Drive" + letter;
  Send("set " + alias + " door closed");
  Send("close " + alias);
}

}  // namespace DoorControl
