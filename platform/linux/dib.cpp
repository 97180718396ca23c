/*
 * Turns the bytes of an uncompressed bitmap into a QImage, for whole files and for the images
 * inside icon files. Both readers first let ReadLayout check the header and fill a Layout, then
 * work out where the pixels start, allocate the image and have DecodeColours fill it. Icon images
 * of fewer than 32 bits then take their transparency from the mask stored behind the colours. A
 * check that fails on the way ends in a null image, never in a partly filled one.
 */
#include "platform/linux/dib.h"

#include <cstdint>

namespace linuxqt {
namespace {

constexpr qsizetype kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr qsizetype kFileHeaderSize = 14;  // BITMAPFILEHEADER
constexpr std::uint32_t kBiRgb = 0;
constexpr qsizetype kMaxSide = 32767;

// Bytes per row of bits, rows padded to 32 bits.
qsizetype Stride(qsizetype width, qsizetype bitCount) {
  // Rounds up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which take 4 words, so 16
  // bytes.
  return (width * bitCount + 31) / 32 * 4;
}

// Filled by ReadLayout; the values hold only if it returned true, since a refused header leaves
// them partly set.
struct Layout {
  qsizetype width = 0;
  qsizetype height = 0;  // of the colour image
  bool bottomUp = true;
  qsizetype bitCount = 0;
  qsizetype headerSize = 0;
  qsizetype paletteSize = 0;  // entries
};

// The header at the start of dib; heightFactor 2 for icon images.
bool ReadLayout(QByteArrayView dib, qsizetype heightFactor, Layout& layout) {
  if (dib.size() < kInfoHeaderSize) return false;
  layout.headerSize = ReadLittleEndian(dib, 0, 4);
  // A longer header passes because the fields read below all lie in its first 40 bytes; its full
  // size still counts, as the palette starts behind it.
  if (layout.headerSize < kInfoHeaderSize || layout.headerSize > dib.size()) return false;
  const auto width = static_cast<std::int32_t>(ReadLittleEndian(dib, 4, 4));
  const auto height = static_cast<std::int32_t>(ReadLittleEndian(dib, 8, 4));
  layout.bitCount = ReadLittleEndian(dib, 14, 2);
  const std::uint32_t compression = ReadLittleEndian(dib, 16, 4);
  const std::uint32_t colorsUsed = ReadLittleEndian(dib, 32, 4);
  if (ReadLittleEndian(dib, 12, 2) != 1 || compression != kBiRgb) return false;
  if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide) {
    return false;
  }
  switch (layout.bitCount) {
    case 1:
    case 4:
    case 8:
      // A count of zero stands for the full palette, 16 entries at 4 bits; a count above the full
      // palette is refused.
      layout.paletteSize = colorsUsed != 0 ? colorsUsed : qsizetype{1} << layout.bitCount;
      if (layout.paletteSize > (qsizetype{1} << layout.bitCount)) return false;
      break;
    case 24:
    case 32:
      layout.paletteSize = 0;
      break;
    default:
      return false;
  }
  layout.width = width;
  layout.bottomUp = height > 0;
  // A negative height marks rows stored top-down. An icon's stored height of 64 becomes 32 here,
  // and a height of 1 becomes 0, which the return below refuses.
  layout.height = (height > 0 ? height : -static_cast<qsizetype>(height)) / heightFactor;
  return layout.height > 0;
}

// The colour pixels at pixels, as 0xAARRGGBB; alpha 255 unless keepAlpha.
// False if the data is cut short.
bool DecodeColours(QByteArrayView dib, const Layout& layout, qsizetype pixels, bool keepAlpha,
                   QImage& image) {
  const qsizetype stride = Stride(layout.width, layout.bitCount);
  // This one check covers every pixel read below, padding of the last row included.
  if (pixels < 0 || pixels + stride * layout.height > dib.size()) return false;
  const qsizetype palette = layout.headerSize;
  const auto paletteColour = [&](qsizetype index) -> QRgb {
    // A palette may be shorter than the pixel bits can address; an index past its end gives black
    // instead of reading the bytes behind it as a colour.
    if (index >= layout.paletteSize) return qRgb(0, 0, 0);
    const qsizetype at = palette + 4 * index;
    return qRgb(static_cast<std::uint8_t>(dib[at + 2]), static_cast<std::uint8_t>(dib[at + 1]),
                static_cast<std::uint8_t>(dib[at]));
  };
  for (qsizetype y = 0; y < layout.height; ++y) {
    // In a bottom-up image of 3 rows, output row 0 comes from stored row 2.
    const qsizetype row = pixels + (layout.bottomUp ? layout.height - 1 - y : y) * stride;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (qsizetype x = 0; x < layout.width; ++x) {
      switch (layout.bitCount) {
        case 24:
        case 32: {
          const qsizetype at = row + x * (layout.bitCount / 8);
          const int alpha =
              layout.bitCount == 32 && keepAlpha ? static_cast<std::uint8_t>(dib[at + 3]) : 255;
          out[x] =
              qRgba(static_cast<std::uint8_t>(dib[at + 2]), static_cast<std::uint8_t>(dib[at + 1]),
                    static_cast<std::uint8_t>(dib[at]), alpha);
          break;
        }
        default: {
          // Indexed: the leftmost pixel in the highest bits of its byte.
          const qsizetype bit = x * layout.bitCount;
          const auto byte = static_cast<std::uint8_t>(dib[row + bit / 8]);
          // At 4 bits, pixel 0 gets shift 4 (the high half of the byte) and pixel 1 gets shift 0
          // (the low half).
          const int shift = 8 - static_cast<int>(bit % 8) - static_cast<int>(layout.bitCount);
          out[x] = paletteColour((byte >> shift) & ((1 << layout.bitCount) - 1));
          break;
        }
      }
    }
  }
  return true;
}

}  // namespace

std::uint32_t ReadLittleEndian(QByteArrayView bytes, qsizetype at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    // The cast keeps a byte of 0x80 or more from being sign-extended over the higher bytes already
    // gathered.
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

QImage ReadBitmapFile(QByteArrayView file) {
  if (file.size() < kFileHeaderSize || file[0] != 'B' || file[1] != 'M') return {};
  const QByteArrayView dib = file.sliced(kFileHeaderSize);
  Layout layout;
  if (!ReadLayout(dib, 1, layout)) return {};
  // The pixels are where the file header says, counted from the file's start.
  const qsizetype pixels = static_cast<qsizetype>(ReadLittleEndian(file, 10, 4)) - kFileHeaderSize;
  // The palette must end before the pixels start; with the end check in DecodeColours this keeps
  // palette reads inside the data too.
  if (pixels < layout.headerSize + 4 * layout.paletteSize) return {};
  QImage image(static_cast<int>(layout.width), static_cast<int>(layout.height),
               QImage::Format_RGB32);
  if (image.isNull() || !DecodeColours(dib, layout, pixels, false, image)) return {};
  return image;
}

QImage ReadIconImage(QByteArrayView dib) {
  Layout layout;
  if (!ReadLayout(dib, 2, layout)) return {};
  const qsizetype pixels = layout.headerSize + 4 * layout.paletteSize;
  QImage image(static_cast<int>(layout.width), static_cast<int>(layout.height),
               QImage::Format_ARGB32);
  if (image.isNull() || !DecodeColours(dib, layout, pixels, true, image)) return {};
  // Returning before the mask is looked for means that a 32-bit image without one still loads.
  if (layout.bitCount == 32) return image;

  // The AND mask: one bit per pixel, a set bit makes the pixel transparent.
  const qsizetype maskStride = Stride(layout.width, 1);
  // The mask follows the padded colour rows: a 16 by 16 image at 4 bits has 128 bytes of colours,
  // then 64 bytes of mask.
  const qsizetype mask = pixels + Stride(layout.width, layout.bitCount) * layout.height;
  if (mask + maskStride * layout.height > dib.size()) return {};
  for (qsizetype y = 0; y < layout.height; ++y) {
    const qsizetype row = mask + (layout.bottomUp ? layout.height - 1 - y : y) * maskStride;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
    for (qsizetype x = 0; x < layout.width; ++x) {
      // The leftmost pixel is the highest bit: x = 10 tests 0x20 in the second byte of the row.
      if ((static_cast<std::uint8_t>(dib[row + x / 8]) & (0x80 >> (x % 8))) != 0) {
        out[x] = qRgba(0, 0, 0, 0);
      }
    }
  }
  return image;
}

}  // namespace linuxqt
