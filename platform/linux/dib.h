// Device-independent bitmaps: the pixels of .bmp files and of the images
// inside .ico files. They are decoded here rather than by Qt's image
// readers, which load every image plugin they have (and the JPEG library
// with them) to find which one reads a file: memory a tray program would
// keep for as long as it runs.
//
// Handled: a BITMAPINFOHEADER or a later, longer header; 1, 4, 8, 24 and
// 32 bits per pixel, uncompressed (BI_RGB); rows bottom-up or top-down.
// Anything else, and anything cut short, gives a null image, as LoadImage
// fails on it.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <cstdint>

namespace linuxqt {

// The unsigned little-endian number of 1 to 4 bytes at offset at, as bitmap
// and icon files store their fields; the caller checks that they are there.
std::uint32_t ReadLittleEndian(QByteArrayView bytes, qsizetype at, int count);

// A .bmp file: a BITMAPFILEHEADER, then the bitmap. Opaque (RGB32).
QImage ReadBitmapFile(QByteArrayView file);

// An image of an icon file: a bitmap of twice the image's height, the
// colours followed by the AND mask. The mask makes pixels transparent,
// except in 32-bit images, whose alpha channel says it (ARGB32).
QImage ReadIconImage(QByteArrayView dib);

}  // namespace linuxqt
