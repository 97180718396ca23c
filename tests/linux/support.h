// What the Linux service tests share: a scratch folder that removes itself,
// and disc images made with xorriso.
#pragma once

#include <filesystem>
#include <string>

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

}  // namespace testsupport
