// Drive letters in the forms the Win32 calls take them: a letter of either
// case, "D:" (a device or volume name) and "D:\" (a root path). Each gives
// the drive's number, 0 for A: to 25 for Z:, or -1 when it names no drive.
#pragma once

#include <string_view>

namespace platform {

constexpr int DriveIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

constexpr int DriveIndexOfName(std::string_view letterColon) {
  return letterColon.size() == 2 && letterColon[1] == ':' ? DriveIndex(letterColon[0]) : -1;
}

constexpr int DriveIndexOfRoot(std::string_view root) {
  return root.size() == 3 && root[2] == '\\' ? DriveIndexOfName(root.substr(0, 2)) : -1;
}

}  // namespace platform
