#include "world/tile/land/landuse/field_clip.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "world/tile/kit/geometry_kit.h"

namespace ov::tile {
namespace {
using Tris = std::vector<std::array<uint32_t, 3>>;

struct ClipCase {
  std::string name;
  lx3Outline in;
  std::array<double, 4> rect;  // x0, z0, x1, z1
  lx3Outline want;
};

TEST(FieldClip, RectClipTable) {
  const lx3Outline square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  const std::vector<ClipCase> cases = {
      // The closing copy goes first, so the last stage starts at the crossing before the first point.
      {"square cut to a quarter", square, {5, -5, 20, 5}, {{5, 5}, {5, 0}, {10, 0}, {10, 5}}},
      {"entirely outside", square, {20, 20, 30, 30}, {}},
      {"entirely inside", square, {-1, -1, 11, 11}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"boundary included", square, {0, 0, 10, 10}, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
      {"empty outline", {}, {0, 0, 10, 10}, {}},
      {"one point kept", {{3, 3}}, {0, 0, 10, 10}, {{3, 3}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lx3ClipRect(c.in, c.rect[0], c.rect[1], c.rect[2], c.rect[3]), c.want) << c.name;
  }
}

double twiceArea(const lx3Outline& p, const std::array<uint32_t, 3>& t) {
  const lx3XZ &a = p[t[0]], &b = p[t[1]], &c = p[t[2]];
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

double twiceOutlineArea(const lx3Outline& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) s += p[i][0] * p[(i + 1) % p.size()][1] - p[i][1] * p[(i + 1) % p.size()][0];
  return s;
}

lx3Outline mirrored(lx3Outline p) {
  for (auto& q : p) q[0] = -q[0];
  return p;
}

struct EarCase {
  std::string name;
  lx3Outline in;
  size_t tris;
};

// Every outline of the table is counter-clockwise; its mirror is clockwise and must
// give the very same triples, each wound the other way, covering the same area.
TEST(FieldClip, EarClipTable) {
  const std::vector<EarCase> cases = {
      {"triangle", {{0, 0}, {4, 0}, {0, 3}}, 1},
      {"convex quadrilateral", {{0, 0}, {10, 0}, {12, 8}, {1, 9}}, 2},
      {"notched outline", {{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}}, 3},
      {"L shape", {{0, 0}, {6, 0}, {6, 2}, {2, 2}, {2, 6}, {0, 6}}, 4},
      {"collinear corner of a clipped cell", {{5, 5}, {5, 0}, {10, 0}, {10, 5}, {7, 5}}, 3},
  };
  for (const auto& c : cases) {
    const Tris ccw = lx3EarClip(c.in);
    ASSERT_EQ(ccw.size(), c.tris) << c.name;
    double sum = 0;
    for (const auto& t : ccw) {
      // A triangle wound against the outline would lie over the notch, outside it.
      EXPECT_GE(twiceArea(c.in, t), 0) << c.name;
      sum += twiceArea(c.in, t);
    }
    EXPECT_DOUBLE_EQ(sum, twiceOutlineArea(c.in)) << c.name;
    const lx3Outline cw = mirrored(c.in);
    EXPECT_EQ(lx3EarClip(cw), ccw) << c.name;
    for (const auto& t : lx3EarClip(cw)) EXPECT_LE(twiceArea(cw, t), 0) << c.name;
  }
}

TEST(FieldClip, EarClipDegenerateOutlines) {
  const Tris one{{0, 1, 2}};
  EXPECT_EQ(lx3EarClip({{0, 0}, {5, 5}, {10, 10}}), one) << "three collinear points";
  EXPECT_EQ(lx3EarClip({{0, 0}, {4, 0}, {0, 3}}), one);
  EXPECT_TRUE(lx3EarClip({{0, 0}, {4, 0}}).empty());
  EXPECT_TRUE(lx3EarClip({}).empty());
  // A crossing outline gets stuck: some triangles at most, never more than n − 2.
  const lx3Outline bowtie{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {5, 12}, {-3, 4}};
  EXPECT_LE(lx3EarClip(bowtie).size(), bowtie.size() - 2);
  // All corners on one line: no ear anywhere.
  EXPECT_TRUE(lx3EarClip({{0, 0}, {1, 0}, {2, 0}, {3, 0}}).empty());
}

TEST(FieldClip, EarClipSkipsOutlinesPastTheCap) {
  auto circle = [](size_t n) {
    lx3Outline p;
    for (size_t i = 0; i < n; ++i) {
      const double a = 2 * std::numbers::pi * double(i) / double(n);
      p.push_back({100 * std::cos(a), 100 * std::sin(a)});
    }
    return p;
  };
  EXPECT_EQ(lx3EarClip(circle(kMaxEarClipPoints)).size(), kMaxEarClipPoints - 2);
  EXPECT_TRUE(lx3EarClip(circle(kMaxEarClipPoints + 1)).empty());
}

}  // namespace
}  // namespace ov::tile
