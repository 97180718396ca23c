// The round rectangle regions of the Linux edition, checked against what
// CreateRoundRectRgn promises: right and bottom edges exclusive, corners cut
// by quarter ellipses of the given size, the figure symmetric.
#include "platform/linux/round_rect.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

namespace {

using linuxqt::RoundRectRuns;

struct Figure {
  int left, top, right, bottom, w, h;
};

void PrintTo(const Figure& f, std::ostream* out) {
  *out << "CreateRoundRectRgn(" << f.left << "," << f.top << "," << f.right << "," << f.bottom
       << "," << f.w << "," << f.h << ")";
}

// Sorts the runs by row, so that the first and last entries are the top and bottom rows, and
// reports a row that occurs twice.
std::map<int, linuxqt::Run> ByRow(const std::vector<linuxqt::Run>& runs) {
  std::map<int, linuxqt::Run> rows;
  for (const linuxqt::Run& run : runs) {
    EXPECT_EQ(rows.count(run.y), 0u) << "row " << run.y << " twice";
    rows[run.y] = run;
  }
  return rows;
}

// A run includes its left column and excludes its right one.
bool Covers(const std::vector<linuxqt::Run>& runs, int x, int y) {
  for (const linuxqt::Run& run : runs) {
    if (run.y == y && x >= run.left && x < run.right) return true;
  }
  return false;
}

class RoundRectShape : public testing::TestWithParam<Figure> {};

// Checks what holds for any such figure without computing the ellipse. For the notification, top
// 18 and bottom 213 mean 195 rows, 18 to 212, with row 115 in the middle.
TEST_P(RoundRectShape, FillsItsBoxSymmetricallyWithCutCorners) {
  const Figure f = GetParam();
  const auto rows = ByRow(RoundRectRuns(f.left, f.top, f.right, f.bottom, f.w, f.h));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(f.bottom - f.top));
  EXPECT_EQ(rows.begin()->first, f.top);
  EXPECT_EQ(rows.rbegin()->first, f.bottom - 1);
  // The corners must not reach the middle row, even when the ellipse asked for is larger than the
  // box.
  const linuxqt::Run& middle = rows.at((f.top + f.bottom) / 2);
  EXPECT_EQ(middle.left, f.left);
  EXPECT_EQ(middle.right, f.right);
  int previousWidth = 0;
  for (const auto& [y, run] : rows) {
    EXPECT_GE(run.left, f.left);
    EXPECT_LE(run.right, f.right);
    EXPECT_EQ(run.left - f.left, f.right - run.right) << "row " << y << " is lopsided";
    // Row 18 of the notification is paired with 18 + 213 - 1 - 18 = 212.
    const linuxqt::Run& mirror = rows.at(f.top + f.bottom - 1 - y);
    EXPECT_EQ(run.left, mirror.left) << "rows " << y << " and " << mirror.y << " differ";
    // Down to the middle a row may be as wide as the one above or wider, never narrower; the
    // mirror check covers the lower half.
    if (y <= (f.top + f.bottom) / 2) {
      EXPECT_GE(run.right - run.left, previousWidth) << "row " << y << " narrows";
      previousWidth = run.right - run.left;
    }
  }
  // Below 4 in either direction the top row is expected to keep its full width, as in the 0 x 0
  // figure; the 8 x 8 ellipse must already shorten it.
  const bool cut = f.w >= 4 && f.h >= 4;
  EXPECT_EQ(rows.at(f.top).left > f.left, cut);
}

INSTANTIATE_TEST_SUITE_P(Figures, RoundRectShape,
                         testing::Values(Figure{10, 18, 218, 213, 45, 45},  // the notification
                                         Figure{0, 0, 100, 40, 20, 10}, Figure{5, 5, 6, 9, 0, 0},
                                         Figure{0, 0, 64, 64, 64, 64},    // a circle
                                         Figure{0, 0, 30, 20, 300, 200},  // ellipse clamped
                                         Figure{-20, -10, 20, 10, 8, 8}));

TEST(RoundRect, NotificationRegionCoversColumns10To217AndRows18To212) {
  const auto runs = RoundRectRuns(10, 18, 218, 213, 45, 45);
  struct Probe {
    int x, y;
    bool inside;
  };
  // Just inside and outside each edge, then the box's corners, then points near the curve. The
  // radius is 22.5, so the top left ellipse is centred at (32.5, 40.5). The middle of pixel (20,
  // 28) is 12 away both ways, and 288 is below 22.5 squared, 506.25; pixel (12, 20) is 20 away
  // both ways, and 800 is above it.
  const Probe probes[] = {
      {10, 115, true}, {217, 115, true}, {9, 115, false},  {218, 115, false},
      {113, 18, true}, {113, 212, true}, {113, 17, false}, {113, 213, false},
      {10, 18, false}, {217, 18, false}, {10, 212, false}, {217, 212, false},
      {20, 28, true},  {207, 202, true}, {12, 20, false},  {215, 210, false},
  };
  for (const Probe& probe : probes) {
    EXPECT_EQ(Covers(runs, probe.x, probe.y), probe.inside) << probe.x << "," << probe.y;
  }
}

TEST(RoundRect, ZeroEllipseIsThePlainRectangle) {
  for (const linuxqt::Run& run : RoundRectRuns(3, 4, 13, 9, 0, 0)) {
    EXPECT_EQ(run.left, 3);
    EXPECT_EQ(run.right, 13);
  }
}

TEST(RoundRect, SwappedCornersGiveTheSameRegion) {
  const auto a = RoundRectRuns(10, 18, 218, 213, 45, 45);
  const auto b = RoundRectRuns(218, 213, 10, 18, 45, 45);
  // Stops the test on a difference, because the loop indexes both lists by the length of the
  // first.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].y, b[i].y);
    EXPECT_EQ(a[i].left, b[i].left);
    EXPECT_EQ(a[i].right, b[i].right);
  }
}

// No width in the first call, no height in the second.
TEST(RoundRect, EmptyRectangleHasNoPixels) {
  EXPECT_TRUE(RoundRectRuns(5, 5, 5, 20, 4, 4).empty());
  EXPECT_TRUE(RoundRectRuns(5, 5, 20, 5, 4, 4).empty());
}

}  // namespace
