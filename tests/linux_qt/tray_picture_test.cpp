// The tray icon as panels get it: ARGB32 in network byte order, alpha
// first, and a light rim around the black glyph so that it shows on a dark
// panel as well as on a light one.
#include "platform/linux/sni/tray_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>

#include "platform/linux/icon_file.h"
#include "tests/linux_qt/files.h"

namespace {

// The pixel at (x, y) of an item pixmap, read as the host reads it.
std::uint32_t HostPixel(const sni::Pixmap& pixmap, int x, int y) {
  const auto* p = reinterpret_cast<const unsigned char*>(pixmap.argb.constData()) +
                  (static_cast<std::ptrdiff_t>(y) * pixmap.width + x) * 4;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

int Luma(std::uint32_t argb) {
  return (299 * ((argb >> 16) & 0xFF) + 587 * ((argb >> 8) & 0xFF) + 114 * (argb & 0xFF)) / 1000;
}

TEST(TrayPicture, PanelsReadAnOpaqueBlackGlyphWithALightRimOnEveryImage) {
  const QIcon icon = linuxqt::ReadIconFile(testfiles::Asset("tray.ico"));
  const std::vector<sni::Pixmap> pixmaps = sni::ItemPixmaps(icon);
  ASSERT_EQ(pixmaps.size(), 2u) << "the 16 and 24 pixel images";
  for (const sni::Pixmap& pixmap : pixmaps) {
    ASSERT_EQ(pixmap.argb.size(), pixmap.width * pixmap.height * 4);
    int glyph = 0, rim = 0, clear = 0;
    for (int y = 0; y < pixmap.height; ++y) {
      for (int x = 0; x < pixmap.width; ++x) {
        const std::uint32_t pixel = HostPixel(pixmap, x, y);
        const int alpha = static_cast<int>(pixel >> 24);
        if (alpha == 0) {
          ++clear;
        } else if (alpha == 255 && Luma(pixel) < 40) {
          ++glyph;
        } else if (alpha == 255 && Luma(pixel) > 200) {
          ++rim;
        } else {
          ADD_FAILURE() << pixmap.width << " px: pixel " << x << "," << y << " reads " << std::hex
                        << pixel;
        }
      }
    }
    EXPECT_GT(glyph, pixmap.width) << pixmap.width << " px: the black glyph";
    EXPECT_GT(rim, pixmap.width) << pixmap.width << " px: the rim";
    EXPECT_GT(clear, pixmap.width) << pixmap.width << " px: the transparent ground";
    EXPECT_EQ(HostPixel(pixmap, 0, 0) >> 24, 0u) << "the corner stays clear";
  }
}

TEST(TrayPicture, TheRimTakesOnlyClearPixelsThatTouchTheGlyph) {
  // A 5x5 picture with one black pixel in the middle and one at a corner.
  QImage image(5, 5, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  image.setPixel(2, 2, qRgba(0, 0, 0, 255));
  image.setPixel(4, 4, qRgba(0, 0, 0, 255));
  const QImage rimmed = sni::WithRim(image);
  const char* expected[] = {
      "     ", " ooo ", " o#o ", " oooo", "   o#",
  };
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const QRgb pixel = rimmed.pixel(x, y);
      const char seen = qAlpha(pixel) == 0 ? ' ' : (qRed(pixel) < 40 ? '#' : 'o');
      EXPECT_EQ(seen, expected[y][x]) << "pixel " << x << "," << y;
    }
  }
}

}  // namespace
