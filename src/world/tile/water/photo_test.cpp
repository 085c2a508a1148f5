// Swimming pools and ponds found in the ground photo.
#include <gtest/gtest.h>

#include <map>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/water/photo_finds.h"
#include "world/tile/water/pool_ops.h"
#include "world/tile/water/stages.h"
#include "world/tile/water/water_test_util.h"
namespace ov::tile {
namespace {

// Tests pool and pond detection on small painted photos. picture and paint make a flat background
// with coloured rectangles, photoTile wraps it into a tile whose edge in metres sets the pixels
// per metre, and Getter hands out meshes and keeps them so that a test can read what was built.
// The limits under test are in square metres, so changing a picture's size or a tile's edge
// changes which patches pass.
struct Rgb {
  uint8_t r, g, b;
};
// kPool passes only the pool colour test and kPond only the pond one. kGreen passes neither and
// counts as the green land a pond needs around it.
constexpr Rgb kGreen{70, 120, 50}, kPool{60, 170, 200}, kPond{40, 70, 75};

ddsImage picture(int S, Rgb c) {
  ddsImage im(S, S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x) {
      uint8_t* p = im.at(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  return im;
}
void paint(ddsImage& im, int x0, int y0, int w, int h, Rgb c) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      uint8_t* p = im.at(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
}
// A tile of edge metres with the photo, mpu 0.25.
wtTileIn photoTile(ddsImage photo, double metres) {
  wtTileIn t = testutil::waterTile();
  // With mpu 0.25 a metre is 4 input units, so 64 m becomes 256.
  t.Units = metres * 4;
  t.Aer = std::move(photo);
  return t;
}

struct Getter {
  std::map<std::string, std::shared_ptr<wsMesh>> made;
  wl2GetFn fn() {
    return [this](const std::string& name, const std::string&, const std::string&, bool, bool, int64_t) {
      auto& m = made[name];
      if (!m) m = std::make_shared<wsMesh>(name, int64_t(made.size()));
      return m;
    };
  }
};

TEST(WaterPools, ColourTest) {
  const std::pair<Rgb, bool> cases[] = {{{60, 170, 200}, true},   {{200, 240, 240}, false}, {{60, 180, 120}, false},
                                        {{100, 119, 200}, false}, {{80, 120, 110}, true}};
  for (const auto& [c, want] : cases) EXPECT_EQ(wta3IsPoolWater(c.r, c.g, c.b), want) << int(c.r) << " " << int(c.g);
}

TEST(WaterPools, RectangleFitAndBuild) {
  ddsImage im = picture(64, kGreen);
  // At 1 pixel a metre this patch measures 9 by 4 m; growing it by a pixel at either end gives the
  // 11 by 6 checked below. Its middle is at x = 28 + 4.5 = 32.5.
  paint(im, 28, 30, 9, 4, kPool);
  wtTileIn t = photoTile(im, 64);
  auto pools = wta3Pools(t, 0.25);
  ASSERT_EQ(pools.size(), 1u);
  EXPECT_NEAR(pools[0].L, 11, 1e-9);
  EXPECT_NEAR(pools[0].W, 6, 1e-9);
  EXPECT_NEAR(pools[0].ax[0], 1, 1e-12);
  EXPECT_NEAR(pools[0].c[0], 32.5, 1e-12);
  Getter g;
  wl2Out out;
  wtGround grid = testutil::flatGrid(3);
  EXPECT_EQ(wta3BuildPools(t, grid, g.fn(), out, 0.25), 1);
  ASSERT_TRUE(g.made.count("pool3w") && g.made.count("pool3c"));
  EXPECT_EQ(g.made["pool3w"]->P.size(), 4u);
  EXPECT_EQ(g.made["pool3w"]->Idx.size(), 6u);
  EXPECT_FLOAT_EQ(g.made["pool3w"]->P[0][1], 3.08f);
  // Each of the 4 coping sides has a top, an outer and an inner quad: 12 quads, so 48 vertices and
  // 72 indices.
  EXPECT_EQ(g.made["pool3c"]->P.size(), 48u);
  EXPECT_EQ(g.made["pool3c"]->Idx.size(), 72u);
  EXPECT_TRUE(out.texs.count("pool3"));
}

TEST(WaterPools, NothingWithoutAUsablePhotoOrRoomFromTheEdges) {
  {
    ddsImage im = picture(63, kGreen);
    paint(im, 28, 30, 9, 4, kPool);
    wtTileIn t = photoTile(im, 63);
    Getter g;
    wl2Out out;
    wtGround grid = testutil::flatGrid(3);
    EXPECT_EQ(wta3BuildPools(t, grid, g.fn(), out, 0.25), 0);
    EXPECT_TRUE(g.made.empty());
  }
  ddsImage im = picture(64, kGreen);
  // Both patches pass as pools 11 m long, but the centres at (6.5, 4) and (56.5, 58) lie under 11
  // m from an edge of the 64 m tile. The meshes are requested before that check, so they exist but
  // stay empty.
  paint(im, 2, 2, 9, 4, kPool);
  paint(im, 52, 56, 9, 4, kPool);
  wtTileIn t = photoTile(im, 64);
  Getter g;
  wl2Out out;
  wtGround grid = testutil::flatGrid(3);
  EXPECT_EQ(wta3BuildPools(t, grid, g.fn(), out, 0.25), 0);
  ASSERT_EQ(g.made.size(), 2u);
  EXPECT_TRUE(g.made["pool3w"]->P.empty());
  EXPECT_FALSE(out.texs.count("pool3"));
}

TEST(WaterPools, ShapesThatAreNoPoolsAreDropped) {
  ddsImage im = picture(64, kGreen);
  paint(im, 5, 5, 30, 2, kPool);   // long and thin
  paint(im, 40, 40, 12, 12, kPool);  // a ring
  paint(im, 42, 42, 8, 8, kGreen);
  EXPECT_TRUE(wta3Pools(photoTile(im, 64), 0.25).empty());
}

TEST(WaterPools, RegionsOverTheLimitStartNoOtherRegion) {
  auto all = [](int64_t) { return true; };
  // All 256 pixels form one region, so a limit of 100 must give nothing, not leftovers; a limit of
  // exactly 256 still accepts it.
  EXPECT_TRUE(wta3Blobs(16, all, 1, 100).empty());
  auto blobs = wta3Blobs(16, all, 1, 256);
  ASSERT_EQ(blobs.size(), 1u);
  EXPECT_EQ(blobs[0].size(), 256u);
}

TEST(WaterPools, AtMostThreeHundred) {
  ddsImage im = picture(256, kGreen);
  // This paints 1024 patches of 16 pixels, 4 pixels apart. Index 299 is column 11, row 9, with its
  // middle at (92, 76).
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) paint(im, 8 * x + 2, 8 * y + 2, 4, 4, kPool);
  auto pools = wta3Pools(photoTile(im, 256), 0.25);
  ASSERT_EQ(pools.size(), 300u);
  EXPECT_NEAR(pools[299].c[0], 8 * (299 % 32) + 4, 1e-9) << "the 300th in scan order";
  EXPECT_NEAR(pools[299].c[1], 8 * (299 / 32) + 4, 1e-9);
}

TEST(WaterPonds, ColourTest) {
  const std::pair<Rgb, bool> cases[] = {
      {{40, 70, 75}, true}, {{40, 70, 90}, false}, {{60, 62, 64}, false}, {{0, 0, 0}, false}};
  for (const auto& [c, want] : cases) EXPECT_EQ(wta3IsPondWater(c.r, c.g, c.b), want) << int(c.r) << " " << int(c.b);
}

TEST(WaterPonds, PatchesRingedByGreenBecomePonds) {
  // 0.5 px/m: 128 m over 64 px; a patch needs 75 pixels and the ring is 2 pixels wide.
  ddsImage im = picture(64, kGreen);
  paint(im, 20, 20, 9, 9, kPond);   // 81 px: a pond
  paint(im, 40, 40, 8, 9, kPond);   // 72 px: too small
  wtTileIn t = photoTile(im, 128);
  auto ponds = wta3Ponds(t, 0.25);
  ASSERT_EQ(ponds.size(), 1u);
  // One pixel is 2 m, or 8 input units, so the patch spans 160 to 232.
  for (const auto& p : ponds[0]) {
    EXPECT_GE(p[0], 20 * 2 * 4) << "outline in input units";
    EXPECT_LE(p[0], 29 * 2 * 4);
  }
  // Next to a building the ring is blocked.
  wtBldIn b;
  // The patch ends with pixel 28 and the building starts at pixel 30, which is still inside the
  // ring of 2 pixels.
  b.Pts = {{30 * 8, 20 * 8}, {34 * 8, 20 * 8}, {34 * 8, 28 * 8}, {30 * 8, 28 * 8}};
  t.Bld = {b};
  EXPECT_TRUE(wta3Ponds(t, 0.25).empty());
  // On bare soil the ring is not green.
  ddsImage soil = picture(64, {150, 110, 80});
  paint(soil, 20, 20, 9, 9, kPond);
  EXPECT_TRUE(wta3Ponds(photoTile(soil, 128), 0.25).empty());
}

TEST(WaterPonds, AtMostTwelveAndAddedWithTheirLevel) {
  ddsImage im = picture(256, kGreen);
  // Rows of five patches, 20 by 20 pixels at 1 pixel a metre, cover 400 square metres each; the
  // thirteenth is one over the cap.
  for (int k = 0; k < 13; ++k) paint(im, 10 + (k % 5) * 48, 10 + (k / 5) * 60, 20, 20, kPond);
  wtTileIn t = photoTile(im, 256);
  t.N = 33, t.HMin = 50, t.HQ = 0.01;
  t.H = std::string(33 * 33 * 2, '\0');
  // base64 of 2178 zero bytes: every height at the datum.
  static const char* kB64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string enc;
  // Each group of four letters stands for 3 bytes, and 2178 divides by 3, so no padding is needed.
  for (size_t i = 0; i < t.H.size(); i += 3) enc += std::string(4, kB64[0]);
  t.H = enc;
  EXPECT_EQ(wta3Ponds(t, 0.25).size(), 12u);
  EXPECT_EQ(wta3AddPonds(t, 0.25), 12);
  ASSERT_EQ(t.WaterL.size(), 12u);
  EXPECT_EQ(t.WaterL[0].K, "pond");
  EXPECT_DOUBLE_EQ(t.WaterL[0].Y[0], 50 - 0.15);
  t.H = "not base64!";
  EXPECT_EQ(wta3AddPonds(t, 0.25), 0);
}

TEST(WaterPonds, TraceAndSimplify) {
  std::vector<uint8_t> in(8 * 8, 0);
  for (int y = 2; y < 5; ++y)
    for (int x = 2; x < 6; ++x) in[size_t(y * 8 + x)] = 1;
  auto o = wta3Trace(in, 8, 2 * 8 + 2);
  // The sides hold 2 * (4 + 3) = 14 pixels, less the 4 corners counted twice, which leaves 10.
  EXPECT_EQ(o.size(), 10u) << "the border pixels of a 4 x 3 block";
  EXPECT_EQ(o[0], (wtPt{2.5, 2.5}));
  auto s = wta3Simplify(o, 0.1);
  EXPECT_EQ(s.size(), 4u) << "the corners";
  // A long outline thins without recursion.
  wtPts zig;
  for (int i = 0; i < 5000; ++i) zig.push_back({double(i), double(i % 2)});
  zig.push_back({2500, 2000});
  EXPECT_GT(wta3Simplify(zig, 0.1).size(), 3u);
  // Three points come back as they are, whatever the tolerance.
  EXPECT_EQ(wta3Simplify({{0, 0}, {1, 0}, {1, 1}}, 5).size(), 3u);
}

}  // namespace
}  // namespace ov::tile
