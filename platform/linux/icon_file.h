// Icon files (.ico) read with every image's transparency. Qt's reader
// takes the transparency of 32-bit images from their alpha channel but
// drops the AND mask of 24-bit images, which then show as opaque squares;
// Windows draws them through the mask, so the mask is applied here.
#pragma once

#include <QByteArray>
#include <QIcon>

namespace linuxqt {

// Every image of the icon file; a null icon when it cannot be read.
QIcon ReadIconFile(const QByteArray& file);

}  // namespace linuxqt
