// Bitmaps decoded by hand: the program's own .bmp files come out as Qt's
// reader sees them, each bit depth and row order of a small made-up bitmap
// comes out right, and damaged or unhandled bitmaps give no image.
#include "platform/linux/dib.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <vector>

#include "tests/linux_qt/files.h"

namespace {

using testfiles::Asset;
using testfiles::Put;

TEST(Dib, TheProgramsBitmapsMatchQtsReader) {
  for (const char* name : {"banner.bmp", "eject.bmp", "check_closed.bmp", "check_open.bmp"}) {
    const QByteArray file = Asset(name);
    const QImage mine = linuxqt::ReadBitmapFile(file);
    // Qt's image is brought to 32-bit RGB because the comparison of two QImages also takes their
    // format into account.
    const QImage qts = QImage::fromData(file, "BMP").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(mine.isNull()) << name;
    ASSERT_EQ(mine.size(), qts.size()) << name;
    EXPECT_EQ(mine, qts) << name;
  }
}

// A .bmp file of 3 x 2 pixels: the rows given top row first, stored in the
// order height's sign asks for; palette entries are 0x00RRGGBB.
struct Bitmap {
  int bitCount = 24;
  int height = 2;  // negative: stored top-down
  std::vector<std::uint32_t> palette;
  std::vector<QByteArray> rows;  // the bits of each row, top row first, unpadded
  std::uint32_t compression = 0;

  // Lays out the 14-byte file header, the 40-byte info header, the palette and then the padded
  // rows. The DIB part is built first because the file header states the total size.
  QByteArray File() const {
    QByteArray dib;
    // Header size, width and height; a height of -2 is stored as 0xFFFFFFFE, its two's complement.
    // Planes, bit count and compression follow, then image size and the two resolutions as zeros,
    // and last the palette length and the count of important colours.
    Put(dib, 40, 4), Put(dib, 3, 4), Put(dib, static_cast<std::uint32_t>(height), 4);
    Put(dib, 1, 2), Put(dib, static_cast<std::uint32_t>(bitCount), 2), Put(dib, compression, 4);
    Put(dib, 0, 4), Put(dib, 0, 4), Put(dib, 0, 4);
    Put(dib, static_cast<std::uint32_t>(palette.size()), 4), Put(dib, 0, 4);
    for (std::uint32_t colour : palette) Put(dib, colour, 4);
    // Rows are padded to a multiple of four bytes. Three pixels of 24 bits give (72 + 31) / 32 * 4
    // = 12 bytes for 9 bytes of colour; three pixels of 1 bit give 4.
    const int stride = (3 * bitCount + 31) / 32 * 4;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // With a positive height the last row is stored first: of two rows, i = 0 takes rows[1].
      QByteArray row = rows[height > 0 ? rows.size() - 1 - i : i];
      row.resize(stride, '\0');
      dib.append(row);
    }
    QByteArray file("BM");
    Put(file, static_cast<std::uint32_t>(14 + dib.size()), 4), Put(file, 0, 4);
    // Offset of the pixels from the start of the file: 54 without a palette, 62 with two entries.
    Put(file, static_cast<std::uint32_t>(14 + 40 + 4 * palette.size()), 4);
    return file + dib;
  }
};

TEST(Dib, EachBitDepthAndRowOrderGivesThePixels) {
  const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
  const QRgb black = qRgb(0, 0, 0);
  struct Case {
    const char* what;
    Bitmap bitmap;
    QRgb top[3], bottom[3];
  };
  // Colours in the 24-bit and 32-bit rows are stored blue, green, red, so 00 00 FF is red. In the
  // palette cases the bytes are indices: 4-bit 01 20 reads as 0, 1, 2 and an unused nibble, and
  // 1-bit A0 is 1010 0000, so its first three pixels are 1, 0, 1.
  const Case cases[] = {
      {"24 bits, bottom-up",
       {24,
        2,
        {},
        {QByteArray("\0\0\xff\0\xff\0\xff\0\0", 9), QByteArray("\xff\0\0\xff\0\0\0\0\xff", 9)}},
       {red, green, blue},
       {blue, blue, red}},
      {"24 bits, top-down",
       {24,
        -2,
        {},
        {QByteArray("\0\0\xff\0\xff\0\xff\0\0", 9), QByteArray("\xff\0\0\xff\0\0\0\0\xff", 9)}},
       {red, green, blue},
       {blue, blue, red}},
      {"32 bits: the fourth byte is not alpha in a .bmp file",
       {32, 2, {}, {QByteArray("\0\0\xff\0\0\xff\0\0\xff\0\0\0", 12), QByteArray(12, '\0')}},
       {red, green, blue},
       {black, black, black}},
      {"8 bits, an index past the palette is black",
       {8, 2, {0xFF0000, 0x00FF00}, {QByteArray("\x00\x01\x07", 3), QByteArray("\x01\x01\x00", 3)}},
       {red, green, black},
       {green, green, red}},
      {"4 bits, high nibble first",
       {4,
        2,
        {0xFF0000, 0x00FF00, 0x0000FF},
        {QByteArray("\x01\x20", 2), QByteArray("\x22\x00", 2)}},
       {red, green, blue},
       {blue, blue, red}},
      {"1 bit, highest bit first",
       {1, 2, {0x000000, 0x0000FF}, {QByteArray("\xa0", 1), QByteArray("\x40", 1)}},
       {blue, black, blue},
       {black, blue, black}},
  };
  for (const Case& c : cases) {
    const QImage image = linuxqt::ReadBitmapFile(c.bitmap.File());
    ASSERT_EQ(image.size(), QSize(3, 2)) << c.what;
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(image.pixel(x, 0), c.top[x]) << c.what << ", top row, x " << x;
      EXPECT_EQ(image.pixel(x, 1), c.bottom[x]) << c.what << ", bottom row, x " << x;
    }
  }
}

TEST(Dib, DamagedOrUnhandledBitmapsGiveNoImage) {
  const Bitmap good{24, 2, {}, {QByteArray(9, '\x10'), QByteArray(9, '\x20')}};
  // The undamaged bitmap must decode, or the refusals below would prove nothing about the single
  // change made in each copy.
  ASSERT_FALSE(linuxqt::ReadBitmapFile(good.File()).isNull());
  Bitmap rle = good;
  rle.compression = 1;
  Bitmap sixteen = good;
  sixteen.bitCount = 16;
  Bitmap flat = good;
  flat.height = 0;
  // One bit can index two colours, and this palette has three.
  Bitmap bigPalette{1, 2, {0, 0, 0}, {QByteArray(1, '\0'), QByteArray(1, '\0')}};
  QByteArray pixelsPastTheEnd = good.File();
  // Byte 10 is the low byte of the pixel offset. It goes from 54 to 127, beyond the 78 bytes of
  // the file.
  pixelsPastTheEnd[10] = '\x7f';
  QByteArray wide = good.File();
  // Skips the file header (14) and the info header's size field (4) to reach the highest byte of
  // the little-endian width.
  wide[14 + 4 + 3] = '\x7f';  // width 0x7F000003
  const struct {
    const char* what;
    QByteArray file;
  } cases[] = {
      {"empty", QByteArray()},
      {"not a bitmap", "GIF89a" + good.File().mid(6)},
      {"cut inside the header", good.File().left(40)},
      {"cut inside the pixels", good.File().chopped(1)},
      {"run-length compressed", rle.File()},
      {"16 bits", sixteen.File()},
      {"no rows", flat.File()},
      {"more palette entries than the bit depth has", bigPalette.File()},
      {"pixels past the end", pixelsPastTheEnd},
      {"too wide", wide},
  };
  for (const auto& c : cases) EXPECT_TRUE(linuxqt::ReadBitmapFile(c.file).isNull()) << c.what;
}

}  // namespace
