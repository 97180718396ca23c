// The services of the Linux edition that need no widgets: drive letters
// (drives.h), disc labels (labels.h), doors (doors.h), the key state
// (key_source.h: the X server's, or the desktop portal's shortcuts) and
// UTF-8 text. They start on first use; Start starts them at
// once, so that what they report about the machine (skipped drive
// mappings, hotkeys that are off) shows when the program starts.
#pragma once

namespace services {

void Start();

}  // namespace services
