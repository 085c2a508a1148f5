// The vector shape kit and the icon library: coverage, combinators, painting limits and
// the icons' counted parts.
#include "world/tile/buildings/shops/shape_kit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/shops/sign_icons.h"
namespace ov::tile {
namespace {

TEST(W3ShapeKit, CoverageAndPainting) {
  // The full square at an integer place covers exactly s × s pixels.
  w3Img img = newW3Img(32, 32);
  w3DrawShape(img, w3BoxS(-1, 1, -1, 1), 4, 6, 10, 1, {255, 255, 255});
  int painted = 0;
  for (int64_t y = 0; y < 32; y++)
    for (int64_t x = 0; x < 32; x++) {
      const double v = img.p[size_t(y * 32 + x) * 3];
      const bool in = x >= 4 && x < 14 && y >= 6 && y < 16;
      EXPECT_EQ(v, in ? 255.0 : 0.0) << x << "," << y;
      painted += v > 0;
    }
  EXPECT_EQ(painted, 100);
  // A non-integer left edge: partial first and last columns in sixteenths.
  const auto full = w3BoxS(-1, 1, -1, 1);
  const double c0 = w3ShapeCov(full, 4, 8, 4.3, 6, 10), c1 = w3ShapeCov(full, 14, 8, 4.3, 6, 10);
  EXPECT_DOUBLE_EQ(c0, 0.75);
  EXPECT_DOUBLE_EQ(c1, 0.25);
  // The disc leaves the corners alone.
  EXPECT_EQ(w3ShapeCov(w3Disc(0, 0, 1), 0, 0, 0, 0, 8), 0);
  EXPECT_EQ(w3ShapeCov(w3Disc(0, 0, 1), 4, 4, 0, 0, 8), 1);
  // Empty combinations.
  EXPECT_FALSE(w3Or({})(0, 0));
  EXPECT_FALSE(w3Minus(w3Disc(0, 0, 1), {w3Disc(0, 0, 1)})(0.1, 0.1));
  // A quarter turn: a bar on the upper half of the vertical axis goes to the right half.
  const auto bar = w3BoxS(-0.05, 0.05, -1, 0);
  const auto turned = w3Rot(bar, 90);
  EXPECT_TRUE(turned(0.5, 0));
  EXPECT_FALSE(turned(-0.5, 0));
  EXPECT_FALSE(turned(0, -0.5));
  const auto small = w3Scale(full, 0.62);
  EXPECT_TRUE(small(0.61, 0.61));
  EXPECT_FALSE(small(0.63, 0));
  // A pen: a closed triangle outline; one point is empty.
  const auto tri = w3PenS({0, -0.32, -0.85, 0.42, 0.85, 0.42, 0, -0.32}, 0.065);
  EXPECT_TRUE(tri(0, 0.42));
  EXPECT_FALSE(tri(0, 0.1));
  EXPECT_FALSE(w3PenS({0, 0}, 1)(0, 0));
}

TEST(W3ShapeKit, RGBAKeepsAlphaAndItsRectangle) {
  std::vector<uint8_t> pix(16 * 16 * 4, 0);
  w3RGBAView v{pix.data(), {100, 200}, {116, 216}, 16 * 4};
  w3DrawShapeRGBA(v, w3BoxS(-1, 1, -1, 1), {200, 100, 50, 255}, 90, 190, 40, 1);
  for (size_t k = 0; k < pix.size(); k += 4) {
    EXPECT_EQ(pix[k], 200);
    EXPECT_EQ(pix[k + 3], 0);  // alpha untouched
  }
  // Nothing outside the rectangle: the buffer is exactly its size (the sanitizer checks).
  w3Img img = newW3Img(40, 40);
  w3Letters(img, 10, 10, 20, 12, "HI", "hwyb", 1.5, 0.1, 0.05, {255, 255, 255}, {30, 30, 30});
  bool inside = false;
  for (int64_t y = 0; y < 40; y++)
    for (int64_t x = 0; x < 40; x++) {
      const bool lit = img.p[size_t(y * 40 + x) * 3 + 1] > 0;
      if (lit && (x < 6 || x >= 34 || y < 6 || y >= 26)) ADD_FAILURE() << x << "," << y;
      inside |= lit;
    }
  EXPECT_TRUE(inside);
  w3Img tiny = newW3Img(8, 8);
  w3Letters(tiny, 2, 2, 4, 1, "HI", "hwyb", 0, 0, 0.05, {255, 255, 255}, {0, 0, 0});
  for (double p : tiny.p) EXPECT_EQ(p, 0);
}

// Runs of inside along a line through the figure.
int insideRuns(const w3Shape& s, double x0, double y0, double x1, double y1) {
  int n = 0;
  bool was = false;
  for (int k = 0; k <= 4000; k++) {
    const double t = k / 4000.0;
    const bool in = s(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t);
    if (in && !was) n++;
    was = in;
  }
  return n;
}

TEST(W3SignIcons, CountedPartsAndTables) {
  EXPECT_EQ(insideRuns(w3Mark("comb"), -1, 0.2, 1, 0.2), 10);
  int teeth = 0;
  bool was = w3Mark("gear")(0.8 * std::cos(-M_PI), 0.8 * std::sin(-M_PI));
  for (int k = 0; k < 3600; k++) {
    const double a = -M_PI + k * 2 * M_PI / 3600;
    const bool in = w3Mark("gear")(0.8 * std::cos(a), 0.8 * std::sin(a));
    if (in && !was) teeth++;
    was = in;
  }
  EXPECT_EQ(teeth, 8);
  // Four text gaps per page: five runs of paper down the page.
  EXPECT_EQ(insideRuns(w3Mark("book"), -0.5, -0.35, -0.5, 0.5), 5);
  const auto starS = w3Mark("star");
  EXPECT_TRUE(starS(0, -0.85));
  EXPECT_FALSE(starS(0, -0.87));
  for (const char* other : {"Cup", "cup ", "", "nothing"}) {
    const auto s = w3Mark(other);
    EXPECT_TRUE(s(0, -0.85)) << other;
  }
  EXPECT_FALSE(w3Mark("cup")(0, -0.85));
  EXPECT_EQ(w3KindIcons("nope"), w3KindIcons("shop"));
  EXPECT_EQ(w3KindIcons("bank").size(), 2u);
  EXPECT_EQ(w3SignIcon("FLORIST"), "flower");
  EXPECT_EQ(w3SignIcon("florist"), "");
  // The hash's magnitude: 31·h + c over the code points, |n| without overflow.
  EXPECT_EQ(w3TextHashMag("AB"), uint64_t(31 * 65 + 66));
  EXPECT_EQ(w3IconFor("bank", "AB"), w3KindIcons("bank")[(31 * 65 + 66) % 2]);
  const std::string big(5000, '\xF4');  // invalid bytes hash as U+FFFD, wrapping freely
  EXPECT_LE(w3TextHashMag(big), uint64_t(1) << 63);
  // A badge: corners untouched, icon square from 20 to 80.
  w3Img img = newW3Img(100, 100);
  w3Roundel(img, "cross", 0, 0, 100, {255, 0, 0}, {0, 255, 0}, {0, 0, 255});
  EXPECT_EQ(img.p[0], 0);
  EXPECT_EQ(img.p[(50 * 100 + 50) * 3 + 2], 255);  // the cross's centre
  EXPECT_EQ(img.p[(50 * 100 + 12) * 3 + 1], 255);  // the face beside the icon
  int mixed = 0;  // pixels on the face's edge show rim and face
  for (size_t k = 0; k < img.p.size(); k += 3) mixed += img.p[k] > 0 && img.p[k + 1] > 0;
  EXPECT_GT(mixed, 0);
}

}  // namespace
}  // namespace ov::tile
