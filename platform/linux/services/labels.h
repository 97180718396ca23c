// Volume labels of discs in drives and of disc images, read with libblkid
// (ISO 9660, Joliet, UDF): the label as UTF-8, or empty text when there is
// no disc, no label, or the label cannot be read.
#pragma once

#include <string>

#include "platform/linux/services/drives.h"

namespace services {

// The label of the disc in the device at path, or of the image file there.
// A drive whose tray is open or that holds no disc answers at once.
std::string ReadLabel(const std::string& path);

// The label of the disc in the drive given as letter and colon ("D:").
std::string LabelOf(const DriveTable& table, const std::string& letterColon);

}  // namespace services
