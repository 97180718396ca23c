#include "tests/linux/support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dorvo-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int Run(const std::string& command) {
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void MakeIso(const std::string& path, const std::string& volumeId) {
  const std::filesystem::path tree = path + ".tree";
  std::filesystem::create_directories(tree);
  std::ofstream(tree / "track.txt") << "one small file\n";
  const std::string command = "xorriso -as mkisofs -input-charset UTF-8 -J -V " +
                              ShellQuoted(volumeId) + " -o " + ShellQuoted(path) + " " +
                              ShellQuoted(tree.string()) + " >/dev/null 2>&1";
  ASSERT_EQ(Run(command), 0) << command;
  std::filesystem::remove_all(tree);
}

}  // namespace testsupport
