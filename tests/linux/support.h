// What the Linux service tests share: a scratch folder that removes itself,
// disc images made with xorriso, helper programs run beside a test and a
// private bus for them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs a shell command; its exit status (-1 when it could not run).
int Run(const std::string& command);

// Writes an ISO 9660 image with a Joliet tree holding one small file, and
// volumeId (UTF-8) as its volume identifier. Fails the calling test if
// xorriso fails.
void MakeIso(const std::string& path, const std::string& volumeId);

// The text in single quotes for the shell.
std::string ShellQuoted(const std::string& text);

// A program started beside the test, its standard input and output on
// pipes, its standard error left to the test's unless quiet. Stopped
// (SIGTERM) and waited for when destroyed.
class Child {
 public:
  // busAddress, when given, is its DBUS_SESSION_BUS_ADDRESS. Throws if it
  // cannot start.
  explicit Child(const std::vector<std::string>& argv, const std::string& busAddress = "",
                 bool quiet = false);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Write(const std::string& line);
  // The next line of its output without the newline; throws if none comes
  // within timeoutSeconds or the output ends. Runs the Qt event loop while
  // it waits when the process has a QCoreApplication: what the child
  // answers may be what the code under test does next.
  std::string ReadLine(int timeoutSeconds);
  // Closes its input and waits for it to end.
  void Finish();

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffered_;
};

// A session bus daemon of the test's own; stopped when destroyed.
class PrivateBus {
 public:
  PrivateBus();  // throws if the daemon does not start
  const std::string& address() const { return address_; }

 private:
  Child daemon_;
  std::string address_;
};

}  // namespace testsupport
