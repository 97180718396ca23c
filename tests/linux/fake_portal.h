// The tests' desktop portal (tests/e2e_linux/fake_portal.py) on a private
// session bus, driven through its standard streams: commands in, one JSON
// event a line out.
#pragma once

#include <QJsonObject>
#include <string>
#include <vector>

#include "tests/linux/support.h"

namespace testsupport {

class FakePortal {
 public:
  // options: fake_portal.py's, e.g. {"--bind", "refuse"}.
  FakePortal(const PrivateBus& bus, const std::vector<std::string>& options = {});

  // Sends a command and waits until the portal has acted on it.
  void Command(const std::string& command);
  // The next event of that name, skipping others; fails the test after a
  // generous wait.
  QJsonObject Next(const std::string& event);
  // Ends the process: its bus name loses its owner.
  void Quit();

 private:
  Child process_;
};

}  // namespace testsupport
