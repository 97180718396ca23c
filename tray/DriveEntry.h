// One CD-ROM drive of the tray's drive table.
#pragma once

#include <cstdint>
#include <string>

#include "platform/boolean.h"

struct DriveEntry {
  std::string Letter;               // one upper-case letter
  std::string Caption;              // the menu text of the latest showing
  std::int32_t MenuId = 0;          // 1003 + the entry's index
  fw::Boolean IsOpen = fw::kFalse;  // the door is believed open
};
