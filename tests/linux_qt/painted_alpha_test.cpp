// Windows whose alpha is painted: when they are, and what their surface
// holds afterwards, pixel by pixel against the region the window was given.
#include "platform/linux/painted_alpha.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/linux/round_rect.h"

namespace {

struct DisplayCase {
  const char* display;
  int screen;
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
  *out << '"' << c.display << '"';
}

class DisplayScreen : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayScreen, IsTheNumberAfterTheDisplaysDot) {
  EXPECT_EQ(linuxqt::ScreenOfDisplay(GetParam().display), GetParam().screen);
}

INSTANTIATE_TEST_SUITE_P(Names, DisplayScreen,
                         testing::Values(DisplayCase{":0", 0}, DisplayCase{":1.2", 2},
                                         DisplayCase{"host:0.1", 1}, DisplayCase{"unix:5", 0},
                                         DisplayCase{"::1:0.3", 3}, DisplayCase{":12.10", 10},
                                         DisplayCase{"", 0}, DisplayCase{":0.", 0},
                                         DisplayCase{":0.x", 0}, DisplayCase{":0.1x", 0},
                                         DisplayCase{"host.example:0", 0},
                                         DisplayCase{":0.99999999999", 0}));

TEST(CompositorSelection, IsNamedAfterTheScreen) {
  EXPECT_EQ(linuxqt::CompositorSelection(0), "_NET_WM_CM_S0");
  EXPECT_EQ(linuxqt::CompositorSelection(12), "_NET_WM_CM_S12");
}

struct PlatformCase {
  const char* platform;
  bool selectionOwned;
  bool composited;
};

void PrintTo(const PlatformCase& c, std::ostream* out) {
  *out << c.platform << (c.selectionOwned ? " with" : " without") << " a compositing manager";
}

class AlphaComposited : public testing::TestWithParam<PlatformCase> {};

TEST_P(AlphaComposited, OnWaylandAndOnXWithACompositingManager) {
  const PlatformCase c = GetParam();
  EXPECT_EQ(linuxqt::AlphaComposited(c.platform, c.selectionOwned), c.composited);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, AlphaComposited,
    testing::Values(PlatformCase{"xcb", false, false}, PlatformCase{"xcb", true, true},
                    PlatformCase{"wayland", false, true}, PlatformCase{"wayland-egl", false, true},
                    PlatformCase{"offscreen", true, false}, PlatformCase{"minimal", false, false},
                    PlatformCase{"", true, false}, PlatformCase{"way", false, false}));

// The notification: a 293 x 267 window, its picture a grey square with a
// darker frame, its region the round rectangle the form gives it.
constexpr int kWidth = 293, kHeight = 267;
const QColor kGrey(212, 212, 212), kFrame(64, 64, 64), kBackground(0, 0, 0);

QImage Picture() {
  QImage picture(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  picture.fill(kBackground);
  QPainter painter(&picture);
  painter.fillRect(8, 8, 231, 222, kFrame);
  painter.fillRect(12, 12, 223, 214, kGrey);
  return picture;
}

QRegion NotificationRegion() {
  QRegion region;
  for (const linuxqt::Run& run : linuxqt::RoundRectRuns(10, 18, 218, 213, 45, 45)) {
    region += QRect(run.left, run.y, run.right - run.left, 1);
  }
  return region;
}

struct AlphaCase {
  int alpha;
  bool region;
};

void PrintTo(const AlphaCase& c, std::ostream* out) {
  *out << "alpha " << c.alpha << (c.region ? " in the round region" : " without a region");
}

class PaintedAlpha : public testing::TestWithParam<AlphaCase> {};

TEST_P(PaintedAlpha, ShowsThePictureAtTheAlphaOnlyInsideTheRegion) {
  const AlphaCase c = GetParam();
  const QImage picture = Picture();
  const QRegion region = NotificationRegion();
  // What the surface held before: never seen through the new paint.
  QImage surface(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  surface.fill(QColor(255, 0, 255));
  {
    QPainter painter(&surface);
    linuxqt::PaintAlpha(painter, picture, c.region ? &region : nullptr, c.alpha);
  }
  int inside = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const QRgb got = surface.pixel(x, y);
      if (c.region && !region.contains(QPoint(x, y))) {
        ASSERT_EQ(got, 0u) << "(" << x << ", " << y << ") outside the region is not clear";
        continue;
      }
      ++inside;
      // Premultiplied: each channel is the picture's times the alpha.
      const QRgb want = picture.pixel(x, y);
      const auto near = [&](int a, int b) { return std::abs(a - b) <= 1; };
      ASSERT_TRUE(near(qAlpha(got), c.alpha) && near(qRed(got), qRed(want) * c.alpha / 255) &&
                  near(qGreen(got), qGreen(want) * c.alpha / 255) &&
                  near(qBlue(got), qBlue(want) * c.alpha / 255))
          << "(" << x << ", " << y << ") is " << std::hex << got << ", the picture " << want
          << std::dec << " at alpha " << c.alpha;
    }
  }
  int area = 0;
  for (const QRect& r : region) area += r.width() * r.height();
  EXPECT_EQ(inside, c.region ? area : kWidth * kHeight);
}

INSTANTIATE_TEST_SUITE_P(Fade, PaintedAlpha,
                         testing::Values(AlphaCase{10, true}, AlphaCase{100, true},
                                         AlphaCase{200, true}, AlphaCase{255, true},
                                         AlphaCase{0, true}, AlphaCase{240, false}));

}  // namespace
