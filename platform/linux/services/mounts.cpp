#include "platform/linux/services/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// The fields of a line, split at spaces and tabs.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

}  // namespace

std::vector<std::string> MountPointsIn(std::string_view mountinfo, dev_t device) {
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::vector<std::string> points;
  std::size_t at = 0;
  while (at < mountinfo.size()) {
    std::size_t end = mountinfo.find('\n', at);
    if (end == std::string_view::npos) end = mountinfo.size();
    // mount ID, parent ID, major:minor, root, mount point, ...
    const std::vector<std::string_view> fields = Fields(mountinfo.substr(at, end - at));
    if (fields.size() >= 5 && fields[2] == wanted)
      points.push_back(Decoded(std::string(fields[4])));
    at = end + 1;
  }
  return points;
}

std::optional<dev_t> BlockDeviceNumber(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISBLK(status.st_mode)) return std::nullopt;
  return status.st_rdev;
}

// Read with plain system calls: a C++ stream would set up every facet of the
// C++ locale, a few hundred kilobytes of the C++ library, for one table.
std::vector<std::string> MountPointsOf(dev_t device) {
  std::string table;
  const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char chunk[4096];
  ssize_t got = 0;
  while ((got = read(fd, chunk, sizeof chunk)) > 0)
    table.append(chunk, static_cast<std::size_t>(got));
  close(fd);
  return MountPointsIn(table, device);
}

}  // namespace services
