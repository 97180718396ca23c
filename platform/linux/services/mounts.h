// The file systems mounted from a device, read from the kernel's mount table
// of this process (/proc/self/mountinfo) by the device's number: no bus and
// no daemon, so a door command can ask before each eject.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services {

// The mount points (decoded: "\040" is a space) of the lines of a mountinfo
// table, given as its text, whose "major:minor" field names device.
std::vector<std::string> MountPointsIn(std::string_view mountinfo, dev_t device);

// The device number of the block device at path (a link such as /dev/cdrom
// is followed); nothing for a file that is no block device.
std::optional<dev_t> BlockDeviceNumber(const std::string& path);

// The mount points of device in this process's mount table.
std::vector<std::string> MountPointsOf(dev_t device);

}  // namespace services
