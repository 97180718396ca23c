/*
 * Walks the directory of an icon file and gathers the images it can decode into one QIcon,
 * choosing the PNG or the bitmap reader by an image's first bytes. A wrong file header gives a
 * null icon at once, while an unreadable image is merely left out.
 */
#include "platform/linux/icon_file.h"

#include <QImage>
#include <QPixmap>
#include <cstdint>

#include "platform/linux/dib.h"

namespace linuxqt {
namespace {

constexpr qsizetype kDirectorySize = 6;  // ICONDIR
constexpr qsizetype kEntrySize = 16;     // ICONDIRENTRY

QImage ReadImage(QByteArrayView image) {
  // Since Windows Vista an image may be a whole PNG file instead of a bitmap.
  if (image.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))) {
    return QImage::fromData(image, "PNG");
  }
  return ReadIconImage(image);
}

}  // namespace

QIcon ReadIconFile(QByteArrayView file) {
  if (file.size() < kDirectorySize || ReadLittleEndian(file, 0, 2) != 0 ||
      ReadLittleEndian(file, 2, 2) != 1)
    return {};
  const auto count = static_cast<qsizetype>(ReadLittleEndian(file, 4, 2));
  QIcon icon;
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype entry = kDirectorySize + kEntrySize * i;
    // A directory cut short ends the walk but keeps the images already added.
    if (entry + kEntrySize > file.size()) break;
    const auto size = static_cast<qsizetype>(ReadLittleEndian(file, entry + 8, 4));
    const auto offset = static_cast<qsizetype>(ReadLittleEndian(file, entry + 12, 4));
    // Testing offset first keeps the subtraction from going below zero.
    if (offset > file.size() || size > file.size() - offset) continue;
    QImage image = ReadImage(file.sliced(offset, size));
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(std::move(image)));
  }
  return icon;
}

}  // namespace linuxqt
