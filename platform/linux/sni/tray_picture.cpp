#include "platform/linux/sni/tray_picture.h"

#include <QPixmap>
#include <QtEndian>

namespace sni {
namespace {

// Light enough to stand out on a dark bar, and drawn only around the glyph,
// so on a light bar the black glyph still carries the picture.
constexpr QRgb kRim = qRgba(0xF2, 0xF2, 0xF2, 0xFF);
constexpr int kOpaque = 128;  // the alpha from which a pixel counts as glyph

bool TouchesGlyph(const QImage& image, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx;
      const int ny = y + dy;
      if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= image.width() || ny >= image.height()) {
        continue;
      }
      if (qAlpha(image.pixel(nx, ny)) >= kOpaque) return true;
    }
  }
  return false;
}

}  // namespace

QImage WithRim(const QImage& image) {
  const QImage glyph = image.convertToFormat(QImage::Format_ARGB32);
  QImage rimmed = glyph;
  for (int y = 0; y < glyph.height(); ++y) {
    for (int x = 0; x < glyph.width(); ++x) {
      if (qAlpha(glyph.pixel(x, y)) < kOpaque && TouchesGlyph(glyph, x, y)) {
        rimmed.setPixel(x, y, kRim);
      }
    }
  }
  return rimmed;
}

QIcon RimmedIcon(const QIcon& icon) {
  QIcon rimmed;
  for (const QSize& size : icon.availableSizes()) {
    rimmed.addPixmap(QPixmap::fromImage(WithRim(icon.pixmap(size, 1.0).toImage())));
  }
  return rimmed;
}

std::vector<Pixmap> ItemPixmaps(const QIcon& icon) {
  std::vector<Pixmap> pixmaps;
  for (const QSize& size : icon.availableSizes()) {
    const QImage image = WithRim(icon.pixmap(size, 1.0).toImage());
    Pixmap pixmap{image.width(), image.height(), {}};
    pixmap.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
    char* out = pixmap.argb.data();
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        qToBigEndian<quint32>(image.pixel(x, y), out);
        out += 4;
      }
    }
    pixmaps.push_back(std::move(pixmap));
  }
  return pixmaps;
}

}  // namespace sni
