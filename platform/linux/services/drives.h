// The drive letters of the Linux edition. Linux has no drive letters, so the
// program gives them out: each optical drive the kernel lists
// (/sys/class/block/sr0, sr1, ... in number order) gets a letter from D:
// upward. The environment variable DORVO_DRIVES replaces that automatic
// table with an explicit one that maps letters to devices or disc image
// files:
//
//   DORVO_DRIVES="D=/dev/sr0;E=/home/u/music.iso"
//
// Entries are separated by ';' and spaces around them are ignored. Each is a
// letter (A to Z except C, in either case), '=', and an absolute path. A
// set but empty DORVO_DRIVES means no drives at all. Entries that break
// these rules are skipped and reported.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace services {

struct DriveTable {
  // The device or image behind each letter A: to Z:; empty where the
  // letter is no CD-ROM drive.
  std::array<std::string, 26> paths;
  // What was left out, one sentence each.
  std::vector<std::string> problems;
};

// The optical drives the kernel lists in sysfsBlock (/sys/class/block):
// the entries sr0, sr1, ... in number order, as paths under devDir (/dev).
std::vector<std::string> OpticalDrives(const std::string& sysfsBlock, const std::string& devDir);

// The automatic table: the devices in order from D: upward.
DriveTable AutomaticDrives(const std::vector<std::string>& devices);

// The explicit table written in DORVO_DRIVES' syntax.
DriveTable ParseDriveMapping(const std::string& mapping);

// The explicit table when mapping is given (even empty), the automatic one
// from sysfsBlock and devDir otherwise.
DriveTable ChooseDrives(const char* mapping, const std::string& sysfsBlock,
                        const std::string& devDir);

// The answer of GetDriveTypeA for a root path such as "D:\": 5 (a CD-ROM
// drive) for a letter in the table, 3 (a fixed disk) for C: and for no
// path at all (the current directory's drive), 1 (no root directory) for
// anything else.
std::uint32_t DriveType(const DriveTable& table, const char* rootPath);

// The process's table, made from DORVO_DRIVES and /sys/class/block the
// first time it is asked for; its problems go to standard error then.
const DriveTable& Drives();

}  // namespace services
