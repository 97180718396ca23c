#include "platform/linux/services/mounts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace services {
namespace {

// The kernel writes a space, tab, newline and backslash in a path as a
// backslash and three octal digits: a byte, so the first digit is 0 to 3
// ("\\412" is no escape and stays as it is).
std::string Decoded(const std::string& field) {
  const auto isOctal = [](char c, char highest) { return c >= '0' && c <= highest; };
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1], '3') &&
        isOctal(field[i + 2], '7') && isOctal(field[i + 3], '7')) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

}  // namespace

std::vector<std::string> MountPointsIn(const std::string& mountinfo, dev_t device) {
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::vector<std::string> points;
  std::istringstream lines(mountinfo);
  std::string line;
  while (std::getline(lines, line)) {
    // mount ID, parent ID, major:minor, root, mount point, ...
    std::istringstream fields(line);
    std::string id, parent, number, root, point;
    if (fields >> id >> parent >> number >> root >> point && number == wanted) {
      points.push_back(Decoded(point));
    }
  }
  return points;
}

std::optional<dev_t> BlockDeviceNumber(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return std::nullopt;
  return status.st_rdev;
}

std::vector<std::string> MountPointsOf(dev_t device) {
  std::ifstream file("/proc/self/mountinfo");
  std::ostringstream text;
  text << file.rdbuf();
  return MountPointsIn(text.str(), device);
}

}  // namespace services
