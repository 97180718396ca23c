// Borderless windows whose alpha is painted. A compositing manager that
// blends windows by their alpha channel may still ignore the X shape and
// the window-opacity property (Xwayland under wlroots draws neither), so
// where one runs such a window gets an alpha channel of its own: outside
// its region it is transparent, inside it shows its picture at its layered
// alpha. Where none runs, the X server itself draws the window, and only
// the shape and the opacity property mean anything.
#pragma once

#include <string>
#include <string_view>

class QImage;
class QPainter;
class QRegion;

namespace linuxqt {

// The screen an X display name such as ":0", "host:1.2" or
// "unix:0.1" selects: the number after the display's dot, 0 without one.
int ScreenOfDisplay(std::string_view display);

// The X selection whose owner is the compositing manager of a screen.
std::string CompositorSelection(int screen);

// Whether windows on the Qt platform called platform are composited by
// their alpha channel: always on Wayland; on X when the compositing
// manager's selection has an owner; never on platforms without a display.
bool AlphaComposited(std::string_view platform, bool selectionOwned);

// Puts the opaque picture of a window on the window's surface: transparent
// outside region (null: no region, the whole window), the picture with
// alpha 0..255 inside. The surface is replaced, not blended with.
void PaintAlpha(QPainter& painter, const QImage& picture, const QRegion* region, int alpha);

}  // namespace linuxqt
