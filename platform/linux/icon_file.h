// Icon files (.ico) read with every image's transparency: 32-bit images
// by their alpha channel, the others through their AND mask, as Windows
// draws them.
#pragma once

#include <QByteArrayView>
#include <QIcon>

namespace linuxqt {

// Every image of the icon file; a null icon when none can be read.
QIcon ReadIconFile(QByteArrayView file);

}  // namespace linuxqt
