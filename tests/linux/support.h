// What the Linux service tests share: a scratch folder that removes itself,
// disc images made with xorriso, and helper programs run beside a test.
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

// A program started beside the test, its standard output read through a
// pipe, its standard error left to the test's. Stopped (SIGTERM) and
// waited for when destroyed.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);  // throws if it cannot start
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line it writes, without its newline; empty once it has ended.
  std::string ReadLine();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

}  // namespace testsupport
