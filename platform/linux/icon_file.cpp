#include "platform/linux/icon_file.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <cstdint>

namespace linuxqt {
namespace {

std::uint32_t Read(const QByteArray& file, qsizetype at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(file[at + i]);
  }
  return value;
}

// Clears the alpha of the pixels that the image's AND mask makes
// transparent: one bit per pixel, rows padded to 32 bits, bottom row first.
// The image is a directory entry's device-independent bitmap at offset.
void ApplyAndMask(const QByteArray& file, qsizetype offset, QImage& image) {
  if (offset + 40 > file.size() || Read(file, offset, 4) < 40) return;  // PNG or damaged
  const auto headerSize = static_cast<qsizetype>(Read(file, offset, 4));
  const auto width = static_cast<qsizetype>(Read(file, offset + 4, 4));
  const auto height = static_cast<qsizetype>(Read(file, offset + 8, 4)) / 2;  // XOR and AND
  const auto bitCount = static_cast<qsizetype>(Read(file, offset + 14, 2));
  const auto colorsUsed = static_cast<qsizetype>(Read(file, offset + 32, 4));
  if (bitCount == 32 || width != image.width() || height != image.height()) return;
  const qsizetype palette = bitCount <= 8 ? (colorsUsed != 0 ? colorsUsed : 1 << bitCount) : 0;
  const qsizetype colorRow = (width * bitCount + 31) / 32 * 4;
  const qsizetype maskRow = (width + 31) / 32 * 4;
  const qsizetype mask = offset + headerSize + palette * 4 + colorRow * height;
  if (mask + maskRow * height > file.size()) return;
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (qsizetype y = 0; y < height; ++y) {
    const qsizetype row = mask + (height - 1 - y) * maskRow;
    auto* pixels = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (qsizetype x = 0; x < width; ++x) {
      const auto bits = static_cast<std::uint8_t>(file[row + x / 8]);
      if ((bits & (0x80 >> (x % 8))) != 0) pixels[x] = qRgba(0, 0, 0, 0);
    }
  }
}

}  // namespace

QIcon ReadIconFile(const QByteArray& file) {
  if (file.size() < 6 || Read(file, 0, 2) != 0 || Read(file, 2, 2) != 1) return {};
  const auto count = static_cast<int>(Read(file, 4, 2));
  QBuffer buffer;
  buffer.setData(file);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  for (int i = 0; i < count && 6 + 16 * (i + 1) <= file.size(); ++i) {
    if (!reader.jumpToImage(i)) break;
    QImage image = reader.read();
    if (image.isNull()) continue;
    ApplyAndMask(file, static_cast<qsizetype>(Read(file, 6 + 16 * i + 12, 4)), image);
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace linuxqt
