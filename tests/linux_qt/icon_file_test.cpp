// Icon files read with their transparency: the AND mask of 24-bit images
// applied, the alpha channel of 32-bit images kept, damaged files refused.
#include "platform/linux/icon_file.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <vector>

#include "tests/linux_qt/files.h"

namespace {

QIcon ReadAsset(const char* name) {
  return linuxqt::ReadIconFile(testfiles::Asset(name));
}

QImage ImageOf(const QIcon& icon, int size) {
  return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(IconFile, EveryImageOfTheProgramsIconsIsTransparentOutsideItsFigure) {
  struct Case {
    const char* file;
    int size;
    QPoint inside;  // a pixel of the figure
  };
  const Case cases[] = {
      {"tray.ico", 16, {8, 12}},   {"tray.ico", 24, {12, 18}},  {"dorvo.ico", 16, {8, 8}},
      {"dorvo.ico", 32, {16, 16}}, {"dorvo.ico", 48, {24, 24}}, {"dorvo.ico", 128, {64, 64}},
  };
  for (const Case& c : cases) {
    const QIcon icon = ReadAsset(c.file);
    ASSERT_TRUE(icon.availableSizes().contains(QSize(c.size, c.size))) << c.file << " " << c.size;
    const QImage image = ImageOf(icon, c.size);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << c.file << " " << c.size << ": corner drawn";
    EXPECT_EQ(qAlpha(image.pixel(c.inside)), 255) << c.file << " " << c.size << ": figure missing";
  }
}

// An icon file of one 2 x 2 image with the given bit count, its pixels all
// the same colour, and an AND mask that hides the first pixel of the top row.
QByteArray OneImageIcon(int bitCount, std::uint32_t argb) {
  const int colorRow = (2 * bitCount + 31) / 32 * 4;
  const int maskRow = 4;
  const int size = 40 + 2 * colorRow + 2 * maskRow;
  QByteArray file;
  auto put = [&file](std::uint32_t value, int bytes) { testfiles::Put(file, value, bytes); };
  put(0, 2), put(1, 2), put(1, 2);  // ICONDIR
  put(2, 1), put(2, 1), put(0, 1), put(0, 1), put(1, 2),
      put(static_cast<std::uint32_t>(bitCount), 2);
  put(static_cast<std::uint32_t>(size), 4), put(22, 4);  // ICONDIRENTRY
  put(40, 4), put(2, 4), put(4, 4), put(1, 2), put(static_cast<std::uint32_t>(bitCount), 2);
  put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4), put(0, 4);  // BITMAPINFOHEADER
  for (int row = 0; row < 2; ++row) {
    for (int x = 0; x < 2; ++x) put(argb, bitCount / 8);
    for (int pad = 2 * bitCount / 8; pad < colorRow; ++pad) put(0, 1);
  }
  put(0x00, 4);  // bottom row: both pixels shown
  put(0x80, 4);  // top row: the first pixel hidden
  return file;
}

TEST(IconFile, MaskAppliesTo24BitImagesAndAlphaRulesIn32BitImages) {
  const QImage rgb = ImageOf(linuxqt::ReadIconFile(OneImageIcon(24, 0x0000FF)), 2);
  EXPECT_EQ(qAlpha(rgb.pixel(0, 0)), 0);
  EXPECT_EQ(rgb.pixel(1, 0), qRgba(0, 0, 255, 255));
  EXPECT_EQ(rgb.pixel(0, 1), qRgba(0, 0, 255, 255));

  const QImage argb = ImageOf(linuxqt::ReadIconFile(OneImageIcon(32, 0xFF00FF00)), 2);
  EXPECT_EQ(argb.pixel(0, 0), qRgba(0, 255, 0, 255)) << "the mask overrode the alpha channel";
}

TEST(IconFile, DamagedFilesGiveNoIcon) {
  const QByteArray good = OneImageIcon(24, 0x0000FF);
  const QByteArray cases[] = {QByteArray(), good.left(5), QByteArray("BM\0\0\0\0", 6),
                              good.left(30)};
  for (const QByteArray& file : cases) {
    EXPECT_TRUE(linuxqt::ReadIconFile(file).isNull()) << file.size() << " bytes";
  }
}

}  // namespace
