// A private session bus (dbus-daemon) and the tests' desktop portal
// (tests/e2e_linux/fake_portal.py) on it, driven through its standard
// streams: commands in, one JSON event a line out.
#pragma once

#include <sys/types.h>

#include <QJsonObject>
#include <string>
#include <vector>

namespace testsupport {

// A program of the test's own with its standard input and output on pipes.
class Child {
 public:
  // quiet: its standard error goes nowhere.
  explicit Child(const std::vector<std::string>& argv, const std::string& busAddress = "",
                 bool quiet = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Write(const std::string& line);
  // The next line of its output without the newline, running the Qt event
  // loop while it waits; throws if none comes within timeoutSeconds or the
  // output ends.
  std::string ReadLine(int timeoutSeconds);
  // Closes its input and waits for it to end.
  void Finish();

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffered_;
};

class PrivateBus {
 public:
  PrivateBus();
  const std::string& address() const { return address_; }

 private:
  Child daemon_;
  std::string address_;
};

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
