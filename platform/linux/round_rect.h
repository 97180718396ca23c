// The pixels of a GDI round rectangle region, as horizontal runs, without
// any toolkit: CreateRoundRectRgn(left, top, right, bottom, w, h) covers
// columns left..right-1 and rows top..bottom-1, with each corner cut by a
// quarter of an ellipse w wide and h high.
#pragma once

#include <vector>

namespace linuxqt {

struct Run {
  int y, left, right;  // columns left..right-1 of row y
};

std::vector<Run> RoundRectRuns(int left, int top, int right, int bottom, int ellipseWidth,
                               int ellipseHeight);

}  // namespace linuxqt
