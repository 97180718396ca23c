/*
 * Builds the table that pairs drive letters with device or image paths, and answers drive-type
 * questions from it. Drives() makes the process's table once through ChooseDrives, which either
 * parses the explicit mapping or lists the kernel's drives and gives them letters in order.
 * Neither way fails as a whole: what cannot be placed becomes a sentence in problems, and the rest
 * still counts. A path's index is its letter's distance from A, so D: is 3 and Z: is 25.
 */
#include "platform/linux/services/drives.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/drive_letter.h"
#include "platform/linux/services/say.h"
#include "platform/linux/trace.h"
#include "platform/win32_values.h"

namespace services {
namespace {

constexpr int kFirstAutomaticLetter = 3;  // D:
constexpr int kSystemDriveLetter = 2;     // C:, the fixed disk

// Text of nothing but blanks comes out empty: begin runs up to end, and the second loop then has
// nothing to take off.
std::string Trimmed(const std::string& text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The number N of a name "srN", or -1.
long OpticalDriveNumber(const std::string& name) {
  // The size check refuses a bare "sr", which would otherwise skip the digit loop and pass as
  // drive 0.
  if (name.size() < 3 || name.compare(0, 2, "sr") != 0) return -1;
  // Nine digits also keep number below 1,000,000,000, so the sum below fits even a 32-bit long.
  if (name.size() > 2 + 9) return -1;  // more digits than any kernel gives out
  long number = 0;
  for (std::size_t i = 2; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

std::string LetterColon(int index) {
  return std::string(1, static_cast<char>('A' + index)) + ":";
}

}  // namespace

std::vector<std::string> OpticalDrives(const std::string& sysfsBlock, const std::string& devDir) {
  std::vector<std::pair<long, std::string>> found;
  // A directory that cannot be opened gives an empty list, and so a table without drives.
  if (DIR* dir = opendir(sysfsBlock.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      const long number = OpticalDriveNumber(name);
      if (number >= 0) found.emplace_back(number, name);
    }
    closedir(dir);
  }
  // readdir promises no order. Sorting on the number puts sr2 before sr10, where sorting on the
  // name would put sr10 first.
  std::sort(found.begin(), found.end());
  std::vector<std::string> devices;
  for (const auto& [number, name] : found) devices.push_back(devDir + "/" + name);
  return devices;
}

DriveTable AutomaticDrives(const std::vector<std::string>& devices) {
  DriveTable table;
  int letter = kFirstAutomaticLetter;
  for (const std::string& device : devices) {
    // D: to Z: hold 23 devices; the 24th and later ones are each reported.
    if (letter >= 26) {
      table.problems.push_back(device + " gets no drive letter: the letters up to Z: are taken");
      continue;
    }
    table.paths[static_cast<std::size_t>(letter++)] = device;
  }
  return table;
}

DriveTable ParseDriveMapping(const std::string& mapping) {
  DriveTable table;
  std::size_t start = 0;
  // With start equal to the size, the last pass sees an empty entry and skips it, as after the ';'
  // in "D=/a;".
  while (start <= mapping.size()) {
    std::size_t end = mapping.find(';', start);
    if (end == std::string::npos) end = mapping.size();
    const std::string entry = Trimmed(mapping.substr(start, end - start));
    // Moved on before the first continue, or a skipped entry would be read forever.
    start = end + 1;
    if (entry.empty()) continue;
    const auto reject = [&](const std::string& reason) {
      table.problems.push_back("DORVO_DRIVES entry \"" + entry + "\" " + reason);
    };

    // The first '=' splits the entry, so a path may hold further ones; a ';' in a path would end
    // the entry.
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      reject("is not of the form letter=path");
      continue;
    }
    const std::string letter = Trimmed(entry.substr(0, equals));
    const std::string path = Trimmed(entry.substr(equals + 1));
    const int index = letter.size() == 1 ? platform::DriveIndex(letter[0]) : -1;
    if (index < 0) {
      reject("does not begin with a drive letter");
    } else if (index == kSystemDriveLetter) {
      reject("maps C:, the system's fixed disk");
    } else if (path.empty() || path[0] != '/') {
      reject("does not give an absolute path");
    } else if (!table.paths[static_cast<std::size_t>(index)].empty()) {
      // The first mapping stands: "D=/a;D=/b" keeps /a.
      reject("maps " + LetterColon(index) + " a second time");
    } else {
      table.paths[static_cast<std::size_t>(index)] = path;
    }
  }
  return table;
}

DriveTable ChooseDrives(const char* mapping, const std::string& sysfsBlock,
                        const std::string& devDir) {
  if (mapping != nullptr) return ParseDriveMapping(mapping);
  return AutomaticDrives(OpticalDrives(sysfsBlock, devDir));
}

std::uint32_t DriveType(const DriveTable& table, const char* rootPath) {
  if (rootPath == nullptr) return w32::DRIVE_FIXED;
  const int index = platform::DriveIndexOfRoot(rootPath);
  if (index < 0) return w32::DRIVE_NO_ROOT_DIR;
  // Both builders keep C: out of the table, so the lookup below would answer that it has no root
  // directory.
  if (index == kSystemDriveLetter) return w32::DRIVE_FIXED;
  return table.paths[static_cast<std::size_t>(index)].empty() ? w32::DRIVE_NO_ROOT_DIR
                                                              : w32::DRIVE_CDROM;
}

const DriveTable& Drives() {
  // Made on the first call and kept until the process ends, so references to it stay good and
  // later changes to the environment do nothing.
  static const DriveTable table = [] {
    DriveTable made = ChooseDrives(std::getenv("DORVO_DRIVES"), "/sys/class/block", "/dev");
    for (const std::string& problem : made.problems) {
      Say(problem + "; left out");
    }
    for (std::size_t i = 0; i < made.paths.size(); ++i) {
      if (!made.paths[i].empty()) {
        trace::Note("drive " + LetterColon(static_cast<int>(i)) + "=" + made.paths[i]);
      }
    }
    return made;
  }();
  return table;
}

}  // namespace services
