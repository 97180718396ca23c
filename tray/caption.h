// The menu text of a drive item: the disc's label in proper case and the
// drive letter, or "No Disc" when there is no label to show.
#pragma once

#include <string>

namespace tray {

// The caption from a label already in proper case.
std::string CaptionText(const std::string& properLabel, const std::string& letter);
// Reads the drive's current label and builds its caption.
std::string DriveCaption(const std::string& letter);
// A caption as a menu item's text: each '&' doubled, since a single one
// would underline the next character instead of showing.
std::string MenuItemText(const std::string& caption);

}  // namespace tray
