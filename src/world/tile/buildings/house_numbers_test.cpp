// House numbers: which texts show figures, their spacing, the character cells and the
// picture; and the mailbox's colours by its random value.
#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/material_ops.h"
namespace ov::tile {
namespace {
using namespace testutil;

TEST(W3HouseNumbers, FiguresByText) {
  struct Case {
    std::string text;
    int64_t tier;
    size_t figures;
  } cases[] = {{"1/2", 0, 3}, {"-", 0, 1}, {"12a", 0, 0}, {"12A", 0, 3}, {"", 0, 0}, {"12", 3, 0},
               {std::string(1000, '1'), 0, 0}, {"1\xff", 0, 0}, {"12", 2, 2}};
  for (const auto& c : cases) {
    Site s(c.tier);
    s.ctx.houseNumber(c.text, 5, 11, 5, 0, -1, 0.1);
    // Each figure is one plate of four vertices. The message is cut to 8 characters because one
    // text is 1000 long.
    EXPECT_EQ(s.verts("hnum3"), 4 * c.figures) << c.text.substr(0, 8);
  }
}

TEST(W3HouseNumbers, FourFiguresSideBySide) {
  Site s;
  s.ctx.houseNumber("12/3", 5, 11, 7, 0, -1, 0.1);  // facing −z: the figures run along x
  const wsMesh& m = *s.mesh("hnum3");
  ASSERT_EQ(m.P.size(), 16u);
  const Bounds r = boundsOf(m);
  // Four figures of 0.62 * 0.1 make 0.248; the height is 1.3 * 0.1.
  EXPECT_NEAR(r.x1 - r.x0, 0.248, 1e-6);
  EXPECT_NEAR(r.y1 - r.y0, 0.13, 1e-6);
  std::vector<double> centres;
  for (size_t j = 0; j < 4; j++) {
    double x = 0;
    for (size_t k = 0; k < 4; k++) x += m.P[4 * j + k][0] / 4;
    centres.push_back(x - 5);
  }
  // Facing −z, the first character has the largest x, so the centres come in falling order until
  // sorted.
  std::sort(centres.begin(), centres.end());
  const double want[4] = {-0.093, -0.031, 0.031, 0.093};
  for (size_t j = 0; j < 4; j++) EXPECT_NEAR(centres[j], want[j], 1e-5);
  for (const auto& n : m.N) EXPECT_NEAR(n[2], -1, 1e-6);
}

TEST(W3HouseNumbers, CellsAndPicture) {
  const w3HNRect z = w3HNUV('0');
  EXPECT_TRUE(z.ok);
  EXPECT_FLOAT_EQ(z.u0, 2.f / 1024);
  EXPECT_FLOAT_EQ(z.v0, 0.015625f);
  EXPECT_FLOAT_EQ(z.u1, 62.f / 1024);
  EXPECT_FLOAT_EQ(z.v1, 0.984375f);
  EXPECT_FLOAT_EQ(w3HNUV('/').u0, (64.f * 15 + 2) / 1024);
  EXPECT_FALSE(w3HNUV('a').ok);
  EXPECT_FALSE(w3HNUV('E').ok);
  const ddsImage t = w3HouseNumTex();
  ASSERT_EQ(t.W, 1024);
  ASSERT_EQ(t.H, 128);
  // Three points clear of the figures: two corners of the picture, and one in cell 1 above its
  // text box, which starts at pixel 70, 10.
  for (auto [x, y] : {std::pair{0, 0}, {1023, 127}, {64, 5}}) {
    const uint8_t* p = t.at(x, y);
    EXPECT_EQ(p[0], 34);
    EXPECT_EQ(p[1], 30);
    EXPECT_EQ(p[2], 26);
    EXPECT_EQ(p[3], 255);
  }
}

TEST(W3Mailbox, ColoursByRandomValue) {
  struct Case {
    double r;
    int post, body;
  } cases[] = {{0.2, 448, 128}, {0.8, 0, 256}, {0.5, 0, 128}};
  for (const auto& c : cases) {
    wsMesh m;
    w3Mailbox(m, w3F{}, 2, 5, 10, c.r);
    // Also guards the read of vertex 52 below.
    ASSERT_GT(m.P.size(), 52u);
    // The post's first vertex, then the first of the body after post, board and brace.
    EXPECT_EQ(int(m.UV[0][0] * 1024) / 64 * 64, c.post) << c.r;
    // Post, board and brace have 5, 5 and 3 faces of four vertices, 52 in all, so a change to
    // their faces or order moves this index. The division rounds down to the cell's left edge:
    // pixel 129 gives 128.
    EXPECT_EQ(int(m.UV[52][0] * 1024) / 64 * 64, c.body) << c.r;
    const Bounds b = boundsOf(m);
    // The top is the arc's centre at 1.15 plus its radius of 0.09; the lowest point is the post's
    // foot, sunk 0.1 below y.
    EXPECT_NEAR(b.y1, 10 + 1.24, 1e-5);
    EXPECT_NEAR(b.y0, 10 - 0.1, 1e-5);
  }
}

}  // namespace
}  // namespace ov::tile
