/*
 * Checks the climate pass and the season pictures on small made-up tiles: a raster of one colour
 * and class gets mapped areas, mask bits or road values, the stage runs once, and single pixels
 * are compared with the colours and classes expected. PassWorld keeps tile, terrain and raster
 * together, so a test sets everything up before it calls pass() and reads afterwards. The expected
 * values repeat the stages' own colours and factors, so retuning a stage means changing its
 * numbers here too.
 */
#include "world/tile/ground/climate_pass.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/stages.h"
#include "world/tile/ground/terrain.h"

namespace ov::tile {
namespace {
using testutil::GroundWorld;

constexpr int kPassS = 64;  // 300 m at 64 px: about 4.7 m a pixel

// A 300 m tile at (lon, lat) and altitude hmin, painted one colour of class k.
struct PassWorld : GroundWorld {
  wg3Ground w;
  // LX gets an empty lx3In because the tests push areas straight through t.LX. The raster starts
  // as class k in (90, 120, 60), which is what later checks expect of a pixel left alone.
  PassWorld(double lon, double lat, double hmin, int k = 1) : GroundWorld(300, 2, 0) {
    testutil::placeTile(t, lon, lat);
    t.HMin = hmin;
    t.LX = lx3In{};
    w = testutil::classRaster(kPassS, 300, k);
    for (size_t p = 0; p < w.img.Pix.size(); p += 4)
      w.img.Pix[p] = 90, w.img.Pix[p + 1] = 120, w.img.Pix[p + 2] = 60, w.img.Pix[p + 3] = 255;
  }
  size_t pos(double x, double z) const { return w.at(x, z); }
  // The fourth value is the class, not the alpha, so one comparison covers both paint and class.
  std::array<int, 4> px(double x, double z) const {
    const uint8_t* p = w.img.Pix.data() + pos(x, z) * 4;
    return {p[0], p[1], p[2], w.cls[pos(x, z)]};
  }
  void pass() { lx3GroundPass(t, g, w, 1); }
};
lx3Area passArea(std::string k, wtPts p) {
  lx3Area a;
  a.K = std::move(k), a.P = std::move(p), a.A = 1;
  return a;
}

TEST(ClimatePass, LowlandLeftAsPaintedAndCrops) {
  PassWorld flat(10, 48, 200);
  EXPECT_FALSE(lx3TileNeeds(flat.t, lx3TerrOf(flat.g, 200), 1));
  const auto before = flat.w.img.Pix;
  flat.pass();
  EXPECT_EQ(flat.w.img.Pix, before);
  EXPECT_FALSE(flat.w.sl);

  PassWorld crop(10, 48, 200);
  crop.t.LX->Crop.push_back(passArea("wheat", GroundWorld::rect(0, 0, 100, 300)));
  EXPECT_TRUE(lx3TileNeeds(crop.t, lx3TerrOf(crop.g, 200), 1));
  crop.pass();
  ASSERT_TRUE(crop.w.sl);
  EXPECT_FALSE(crop.w.sl->mtn);
  EXPECT_EQ(crop.px(50, 150)[3], 0);
  EXPECT_EQ(crop.px(200, 150)[3], 1);
  EXPECT_EQ(crop.px(200, 150)[1], 120);  // nothing else to lay on a temperate lowland
  EXPECT_EQ(crop.w.stats[0] + crop.w.stats[1], int64_t(kPassS) * kPassS);

  // Below detail 3 the pass never runs.
  PassWorld low(10, 48, 200);
  low.t.Detail = 2;
  low.t.LX->Crop = crop.t.LX->Crop;
  low.pass();
  EXPECT_EQ(low.px(50, 150)[3], 1);
}

TEST(ClimatePass, SnowKeepsFeaturesAndMappedSurfacesWin) {
  // 3600 m at latitude 47: above the summer snow line everywhere.
  PassWorld s(8, 47, 3600);
  s.t.LX->Nat.push_back(passArea("heath", GroundWorld::rect(200, 200, 260, 260)));
  s.t.LX->Nat.push_back(passArea("moorland", GroundWorld::rect(0, 200, 60, 260)));  // not a natural class
  s.w.mask[s.pos(20, 20)] = kG3Bld;
  s.w.mask[s.pos(40, 20)] = kG3Water;
  s.w.mask[s.pos(60, 20)] = kG3Park;
  s.w.mask[s.pos(80, 20)] = kG3Sea;
  s.w.mask[s.pos(100, 20)] = kG3Pitch;
  s.w.rd[s.pos(120, 20)] = 0.3f;
  s.pass();
  for (double x : {20, 40, 60, 80, 120}) EXPECT_EQ(s.px(x, 20), (std::array<int, 4>{90, 120, 60, 1})) << x;
  const auto snow = s.px(150, 150), pitch = s.px(100, 20), moor = s.px(30, 230);
  EXPECT_GT(snow[0], 200);
  EXPECT_EQ(snow[3], 0);
  EXPECT_GT(pitch[0], 200);  // pitches are worked on
  EXPECT_GT(moor[0], 200);
  const auto heath = s.px(230, 230);
  EXPECT_EQ(heath[3], 2);
  // A fifth of the way from the paint to (112, 92): red 94.4, green 114.4. Snow would push red
  // past 200, so the mapped heath has won even at 3600 m.
  EXPECT_NEAR(heath[0], 90 + (112 - 90) * 0.2, 5);
  EXPECT_NEAR(heath[1], 120 + (92 - 120) * 0.2, 5);
}

TEST(ClimatePass, GolfLayersAndMowingBands) {
  PassWorld g(10, 48, 200);
  // The green lies wholly inside the fairway and is added before it, yet must still show at (120,
  // 120): a later area in the list does not simply paint over an earlier one.
  g.t.LX->Golf.push_back(passArea("green", GroundWorld::rect(100, 100, 140, 140)));
  g.t.LX->Golf.push_back(passArea("fairway", GroundWorld::rect(20, 100, 280, 160)));
  g.t.LX->Golf.push_back(passArea("rough", GroundWorld::rect(20, 200, 280, 280)));
  g.t.LX->Golf.push_back(passArea("bunker", {{0, 0}, {50, 50}}));  // two points: not drawn
  g.pass();
  const auto green = g.px(120, 120);
  EXPECT_NEAR(green[1], 152 * 1.02, 3);
  EXPECT_EQ(green[3], 0);
  const auto rough = g.px(150, 240);
  EXPECT_EQ(rough[3], 2);
  EXPECT_EQ(g.px(25, 25), (std::array<int, 4>{90, 120, 60, 1}));
  // The fairway runs east-west (centroid z 130); bands 6 m wide across it alternate.
  const double zs[] = {130 - 9, 130 - 3, 130 + 3, 130 + 9};
  int prev = 0;
  // The points are the middles of four neighbouring bands, at x 220 clear of the green. Even k
  // expects 132 × 0.925 = 122.1 and odd k 132 × 1.075 = 141.9, well apart for a tolerance of 3.
  for (size_t k = 0; k < 4; ++k) {
    const int G = g.px(220, zs[k])[1];
    EXPECT_NEAR(G, 132 * (k % 2 ? 1.075 : 0.925), 3) << zs[k];
    EXPECT_NE(G, prev);
    prev = G;
  }
}

TEST(ClimatePass, AxisHelpers) {
  const lx3Axis a = lx3LongAxis(GroundWorld::rect(0, 0, 100, 20));
  EXPECT_DOUBLE_EQ(a.cx, 50);
  EXPECT_DOUBLE_EQ(a.cz, 10);
  EXPECT_NEAR(a.px, 0, 1e-12);
  EXPECT_NEAR(a.pz, 1, 1e-12);
  const lx3Axis b = lx3LongAxis(GroundWorld::rect(0, 0, 20, 100));
  // The vector across the axis may point either way, so only its size is checked.
  EXPECT_NEAR(std::fabs(b.px), 1, 1e-12);
  const std::vector<lx3Axis> axes = {{0, 0, 0, 1}, {10, 0, 0, 1}, {0, 10, 1, 0}};
  // Point (5, 0) is 5 m from the first two centroids. Addresses are compared because the helper
  // returns a reference into the vector.
  EXPECT_EQ(&lx3NearestAxis(axes, 5, 0), &axes[0]);  // tie: the earlier
  EXPECT_EQ(&lx3NearestAxis(axes, 9, 1), &axes[1]);
}

TEST(SeasonPictures, SnowDustAndFrost) {
  // Ground picture 64 px, fall and winter 16 px (the base is averaged 4 × 4).
  auto world = [](double hmin) {
    auto p = std::make_unique<PassWorld>(10, 48, hmin);
    const std::string N = groundNameFor(p->t);
    p->out.texs[N] = testutil::flatPicture(64, 64, 90, 120, 60);
    p->out.texs[N + "_fall"] = testutil::flatPicture(16, 16, 140, 100, 50);
    p->out.texs[N + "_winter"] = testutil::flatPicture(16, 16, 110, 110, 100);
    return p;
  };
  auto low = world(200);
  const std::string N = groundNameFor(low->t);
  low->w.mask[low->pos(10, 10)] = kG3Water;  // pixel (0, 0)
  // One marked raster pixel stands for the 4 × 4 block under a season pixel: x 29 m is raster
  // column 6, the third of columns 4 to 7, near the middle of season pixel 1. A mark elsewhere in
  // the block might not be read.
  low->w.rd[low->pos(29, 10)] = 0.2f;         // pixel (1, 0)
  low->w.mask[low->pos(48, 10)] = kG3Bld;     // pixel (2, 0)
  low->w.cls[low->pos(66, 10)] = 4;           // pixel (3, 0)
  const auto fall0 = low->out.texs[N + "_fall"].Pix, winter0 = low->out.texs[N + "_winter"].Pix;
  lx3SeasonPics(low->t, low->g, low->w, low->out, 1);
  EXPECT_EQ(low->out.texs[N + "_fall"].Pix, fall0);  // far below the snow lines
  EXPECT_EQ(low->out.texs[N + "_winter"].Pix, winter0);
  for (const char* s : {"_snow", "_dust", "_frost"}) {
    ASSERT_TRUE(low->out.texs.count(N + s)) << s;
    EXPECT_EQ(low->out.texs[N + s].W, 16);
    const uint8_t* w = low->out.texs[N + s].at(0, 0);
    EXPECT_EQ((std::array<int, 4>{w[0], w[1], w[2], w[3]}), (std::array<int, 4>{90, 120, 60, 255})) << s;
  }
  auto at = [&](const char* s, int i) { return low->out.texs[N + s].at(i, 0); };
  // Colours are cut to whole numbers, not rounded: 90 + 86 × 0.45 = 128.7 is expected as 128.
  EXPECT_EQ(at("_snow", 1)[0], int(90 + (176 - 90) * 0.45));
  EXPECT_EQ(at("_dust", 1)[1], int(120 + (188 - 120) * 0.15));
  EXPECT_EQ(at("_frost", 1)[0], 90);
  EXPECT_GT(at("_snow", 2)[0], 190);
  // Class 4 takes 0.62 of the cover instead of 0.94.
  const double road = at("_snow", 3)[0] - 90.0, lawn = at("_snow", 5)[0] - 90.0;
  // With one base and one snow colour the rise in red is proportional to the cover, so the ratio
  // comes to about 0.66.
  EXPECT_NEAR(road / lawn, 0.62 / 0.94, 0.03);

  // High ground under the winter line gets snow on the winter picture, never on water.
  auto high = world(2600);
  high->w.mask[high->pos(10, 10)] = kG3Water;
  // N was taken from the low tile, so this relies on the picture name not depending on the height.
  lx3SeasonPics(high->t, high->g, high->w, high->out, 1);
  EXPECT_GT(high->out.texs[N + "_winter"].at(5, 5)[0], 200);
  EXPECT_EQ(high->out.texs[N + "_winter"].at(0, 0)[0], 110);

  // Without a fall picture nothing is made.
  auto none = world(200);
  none->out.texs.erase(N + "_fall");
  lx3SeasonPics(none->t, none->g, none->w, none->out, 1);
  EXPECT_FALSE(none->out.texs.count(N + "_snow"));
}

}  // namespace
}  // namespace ov::tile
