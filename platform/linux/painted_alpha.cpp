#include "platform/linux/painted_alpha.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <algorithm>

namespace linuxqt {

int ScreenOfDisplay(std::string_view display) {
  // The host part may hold colons of its own (IPv6, "::1:0"): the last one
  // starts the display number.
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return 0;
  const std::string_view number = display.substr(colon + 1);
  const std::size_t dot = number.find('.');
  if (dot == std::string_view::npos) return 0;
  int screen = 0;
  for (const char c : number.substr(dot + 1)) {
    if (c < '0' || c > '9' || screen > 9999) return 0;
    screen = screen * 10 + (c - '0');
  }
  return dot + 1 < number.size() ? screen : 0;
}

std::string CompositorSelection(int screen) {
  return "_NET_WM_CM_S" + std::to_string(screen);
}

bool AlphaComposited(std::string_view platform, bool selectionOwned) {
  // Qt's names: "wayland", "wayland-egl", "wayland-brcm", ...
  if (platform.substr(0, 7) == "wayland") return true;
  if (platform == "xcb") return selectionOwned;
  return false;
}

void PaintAlpha(QPainter& painter, const QImage& picture, const QRegion* region, int alpha) {
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(picture.rect(), Qt::transparent);
  // Whole pixels, as the region has them: no smoothing at its edge.
  painter.setRenderHint(QPainter::Antialiasing, false);
  if (region != nullptr) painter.setClipRegion(*region);
  painter.setOpacity(std::clamp(alpha, 0, 255) / 255.0);
  // Over the transparent surface, so that the picture's alpha is the opacity.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(0, 0, picture);
  painter.restore();
}

}  // namespace linuxqt
