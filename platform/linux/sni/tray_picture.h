// The tray icon's picture as a panel is given it. The program's glyph is
// black on a transparent ground, which vanishes on the dark panels most
// desktops use, so every image gets a light rim around the glyph: it shows
// on dark and light panels alike, and the picture itself is unchanged.
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <vector>

namespace sni {

// The image with a one-pixel light rim on the transparent pixels that
// touch the glyph (8-neighbourhood), as ARGB32 premultiplied-free pixels.
QImage WithRim(const QImage& image);

// The icon with every image rimmed, for XEmbed trays that draw the QIcon.
QIcon RimmedIcon(const QIcon& icon);

// A StatusNotifierItem pixmap: width, height and ARGB32 pixels in network
// byte order (alpha first), as the item's IconPixmap property carries them.
struct Pixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;
};

// Every image of the icon, rimmed, in the item's format.
std::vector<Pixmap> ItemPixmaps(const QIcon& icon);

}  // namespace sni
