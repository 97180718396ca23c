// The machine's answers to the platform choice's questions: a connection to
// the X server DISPLAY names, one to the Wayland compositor's socket, and
// the platform plugins Qt would find.
#pragma once

#include <string>

#include "platform/linux/platform_choice.h"

namespace linuxqt {

class MachineProbes : public PlatformProbes {
 public:
  bool XServerAnswers() override;
  bool WaylandAnswers() override;
  bool Installed(const std::string& platform) override;
};

}  // namespace linuxqt
