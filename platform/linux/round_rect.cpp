#include "platform/linux/round_rect.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace linuxqt {

std::vector<Run> RoundRectRuns(int left, int top, int right, int bottom, int ellipseWidth,
                               int ellipseHeight) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  // The corner ellipses never reach past the rectangle's middle.
  const double rx = std::clamp(ellipseWidth, 0, right - left) / 2.0;
  const double ry = std::clamp(ellipseHeight, 0, bottom - top) / 2.0;
  std::vector<Run> runs;
  for (int y = top; y < bottom; ++y) {
    // A pixel belongs to the region when its centre lies inside the figure.
    const double centre = y + 0.5;
    double dy = 0.0;
    if (centre < top + ry) {
      dy = top + ry - centre;
    } else if (centre > bottom - ry) {
      dy = centre - (bottom - ry);
    }
    const double dx =
        ry > 0.0 && dy > 0.0 ? rx * std::sqrt(std::max(0.0, 1.0 - (dy / ry) * (dy / ry))) : rx;
    const int first = std::max(left, static_cast<int>(std::ceil(left + rx - dx - 0.5)));
    const int end = std::min(right, static_cast<int>(std::floor(right - rx + dx - 0.5)) + 1);
    if (first < end) runs.push_back({y, first, end});
  }
  return runs;
}

}  // namespace linuxqt
