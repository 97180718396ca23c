#include "platform/linux/icon_file.h"

#include <QImage>
#include <QPixmap>
#include <cstdint>

#include "platform/linux/dib.h"

namespace linuxqt {
namespace {

constexpr qsizetype kDirectorySize = 6;  // ICONDIR
constexpr qsizetype kEntrySize = 16;     // ICONDIRENTRY

std::uint32_t Read(QByteArrayView file, qsizetype at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(file[at + i]);
  }
  return value;
}

QImage ReadImage(QByteArrayView image) {
  // Since Windows Vista an image may be a whole PNG file instead of a bitmap.
  if (image.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8))) {
    return QImage::fromData(image, "PNG");
  }
  return ReadIconImage(image);
}

}  // namespace

QIcon ReadIconFile(QByteArrayView file) {
  if (file.size() < kDirectorySize || Read(file, 0, 2) != 0 || Read(file, 2, 2) != 1) return {};
  const auto count = static_cast<qsizetype>(Read(file, 4, 2));
  QIcon icon;
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype entry = kDirectorySize + kEntrySize * i;
    if (entry + kEntrySize > file.size()) break;
    const auto size = static_cast<qsizetype>(Read(file, entry + 8, 4));
    const auto offset = static_cast<qsizetype>(Read(file, entry + 12, 4));
    if (offset > file.size() || size > file.size() - offset) continue;
    QImage image = ReadImage(file.sliced(offset, size));
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(std::move(image)));
  }
  return icon;
}

}  // namespace linuxqt
