// The ground painting and the coast and shore bands: pixel probes on small rasters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "world/tile/ground/coast.h"
#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {
namespace {
using testutil::flatPicture;
using testutil::GroundWorld;

// A 64 m tile painted at 4 pixels per metre from a plain-grass picture.
constexpr int kS = 256;
// Built once and shared by reference, so the tests paint from the same 64 by 64 picture of one
// flat colour, and differences between two results come from the tile input alone.
const ddsImage& grassPic() {
  static const ddsImage p = flatPicture(64, 64, 100, 120, 90);
  return p;
}
// The planes stay null unless a test wants to read the verge wear, which is written there and not
// into the returned ground.
wg3Ground paint(const GroundWorld& w, wg3PaintPlanes* planes = nullptr) {
  return wg3Paint(w.t, grassPic(), kS, 1, planes);
}
// Turns tile metres, x before z, into the one index that the class, mask, road distance, corner
// and shade planes share. A pixel is 0.25 m wide, so x = 10 falls in column 40.
size_t px(const wg3Ground& g, double x, double z) { return g.at(x, z); }

TEST(GroundPaint, RoadsThatThePaintingSkips) {
  // These are the limits that the road strips in wg3Patches keep too: a width above 0 and up to 60
  // m, no bridge, layer 0. The cases at 60 and 61 m pin the upper one from both sides.
  struct Case {
    const char* what;
    double w;
    int64_t bridge, layer;
    bool skipped;
  } cases[] = {{"0 m wide", 0, 0, 0, true},   {"61 m wide", 61, 0, 0, true}, {"a bridge", 6, 1, 0, true},
               {"another layer", 6, 0, 1, true}, {"60 m wide", 60, 0, 0, false}, {"6 m", 6, 0, 0, false}};
  for (auto& c : cases) {
    GroundWorld w(64);
    auto& r = w.road("residential", {{0, 32}, {64, 32}}, c.w);
    r.Bridge = c.bridge, r.Layer = c.layer;
    wg3PaintPlanes pl;
    const wg3Ground g = paint(w, &pl);
    // Road distance reads 9 where no road has reached a pixel and verge wear starts at 0, so a
    // skipped road must leave both planes at these values everywhere.
    const bool untouched = std::all_of(g.rd.begin(), g.rd.end(), [](float v) { return v == 9.f; }) &&
                           std::all_of(pl.verge.begin(), pl.verge.end(), [](float v) { return v == 0.f; });
    EXPECT_EQ(untouched, c.skipped) << c.what;
  }
}

TEST(GroundPaint, VergeWearByRoadKind) {
  struct Case {
    const char* kind;
    int64_t sidewalk;
    float wear;
  } cases[] = {{"footway", 0, 0.9f}, {"steps", 0, 0.9f},       {"residential", 0, 0.55f},
               {"residential", 1, 0}, {"motorway", 0, 0},       {"trunk", 0, 0}};
  for (auto& c : cases) {
    GroundWorld w(64);
    w.road(c.kind, {{0, 32}, {64, 32}}, 2).Sidewalk = c.sidewalk;
    wg3PaintPlanes pl;
    const wg3Ground g = paint(w, &pl);
    // The peak over the whole tile is compared, so the check does not depend on where beside the
    // road the wear is strongest.
    EXPECT_FLOAT_EQ(*std::max_element(pl.verge.begin(), pl.verge.end()), c.wear) << c.kind;
    EXPECT_LT(g.rd[px(g, 10, 32)], 0);  // on the road
    // Distance counts from the road's edge to the pixel's centre: z = 36.1 lies in row 144,
    // centred at 36.125, and the 2 m road around z = 32 ends at 33, which gives 3.125.
    EXPECT_NEAR(g.rd[px(g, 10, 36.1)], 36.125 - 33, 0.01);
  }
}

// A house on ground whose picture is no grass colour: without an aerial photo its yard is
// lawn up to 4 m from its walls (as a road's verge is), the ground farther out and under
// it what the picture makes it; with a photo, the photo says what lies beside it.
TEST(GroundPaint, YardsBesideHousesWithoutAPhoto) {
  const ddsImage brown = flatPicture(64, 64, 150, 90, 80);
  for (const bool photo : {false, true}) {
    GroundWorld w(64);
    wtBldIn b;
    b.Kind = "house", b.Pts = GroundWorld::rect(20, 20, 30, 30);
    w.t.Bld.push_back(b);
    // The photo has the same brown as the ground picture, so only its presence can change the
    // result.
    if (photo) w.t.Aer = brown;
    const wg3Ground g = wg3Paint(w.t, brown, kS, 1);
    const auto cls = [&](double x, double z) { return int(g.cls[px(g, x, z)]); };
    EXPECT_EQ(cls(25, 25), 0) << photo;  // under the house
    for (const double out : {0.2, 1.0, 3.0, 3.3}) {
      EXPECT_EQ(cls(30 + out, 25) != 0, !photo) << photo << ", " << out << " m east";
      EXPECT_EQ(cls(25, 20 - out) != 0, !photo) << photo << ", " << out << " m north";
      // Off the corner the yard is measured diagonally: 0.7 of the distance on both axes puts the
      // probe about 0.99 times that distance from the corner.
      EXPECT_EQ(cls(30 + out * 0.7, 30 + out * 0.7) != 0, !photo) << photo << ", " << out << " m south-east";
    }
    for (const double out : {4.1, 8.0, 15.0}) EXPECT_EQ(cls(30 + out, 25), 0) << photo << ", " << out << " m east";
  }
}

TEST(GroundPaint, CornerWearOnlyWhereRoadsMeetSteeply) {
  const auto cornerSum = [](double angleDeg) {
    GroundWorld w(64);
    const double a = angleDeg * 3.14159265358979 / 180;
    w.road("residential", {{4, 32}, {40, 32}}, 6);
    // The first road leaves the joint at (40, 32) towards negative x, so this one encloses exactly
    // the given angle with it: 90 degrees ends at (40, 2), 20 degrees near (11.8, 21.7).
    w.road("residential", {{40, 32}, {40 - 30 * std::cos(a), 32 - 30 * std::sin(a)}}, 6);
    const wg3Ground g = paint(w);
    double s = 0;
    for (float c : g.corner) s += c;
    return s;
  };
  EXPECT_GT(cornerSum(90), 10);
  // Exactly zero, not merely small: at a shallow angle no pixel may get any corner wear.
  EXPECT_EQ(cornerSum(20), 0);
}

TEST(GroundPaint, PitchesCourtsAndGrassClasses) {
  GroundWorld w(64);
  w.t.Green.push_back({"pitch", GroundWorld::rect(4, 4, 20, 20), "tennis"});
  w.t.Green.push_back({"pitch", GroundWorld::rect(30, 4, 50, 20), "soccer"});
  w.t.Green.push_back({"pitch", GroundWorld::rect(4, 40, 20, 60), "footvolley"});
  w.t.Green.push_back({"pitch", {{30, 40}, {50, 40}}, ""});  // two points: nothing
  const wg3Ground g = paint(w);
  EXPECT_EQ(g.cls[px(g, 10, 10)], 0);
  EXPECT_EQ(g.mask[px(g, 10, 10)], kG3Court);
  EXPECT_EQ(g.cls[px(g, 40, 10)], 3);
  EXPECT_EQ(g.mask[px(g, 40, 10)], kG3Pitch);
  EXPECT_EQ(g.mask[px(g, 10, 50)], kG3Beach);  // a beach sport: left to the coast
  EXPECT_EQ(g.cls[px(g, 40, 50)], 1);          // plain grass
  // The stats count pixels by class, so classes 0, 1 and 3 together must account for all 65536 of
  // them.
  EXPECT_EQ(g.stats[0] + g.stats[1] + g.stats[3], int64_t(kS) * kS);
  for (int c : {2, 4, 5, 6}) EXPECT_EQ(g.stats[size_t(c)], 0) << c;
}

TEST(GroundPaint, PhotoClassesSandAndSoil) {
  GroundWorld w(64);
  // Painted before a photo is set, as the baseline; the later paints reuse this world and replace
  // only the photo.
  const wg3Ground none = paint(w);
  EXPECT_EQ(none.stats[6], 0);  // never gravel without a photo
  w.t.Aer = flatPicture(128, 128, 150, 140, 110);  // sand-coloured
  const wg3Ground sand = paint(w);
  EXPECT_EQ(sand.cls[px(sand, 20, 20)], 6);
  w.t.Aer = flatPicture(128, 128, 170, 120, 80);  // reddish bare soil
  const wg3Ground soil = paint(w);
  EXPECT_EQ(soil.cls[px(soil, 20, 20)], 0);
  // The colour is the one that gave class 6 above, so the size alone makes the difference here.
  w.t.Aer = flatPicture(63, 63, 150, 140, 110);  // too small: no photo
  EXPECT_EQ(paint(w).stats[6], 0);
}

TEST(GroundPaint, SameBytesOnOneAndFourWorkers) {
  GroundWorld w(64);
  w.road("residential", {{0, 30}, {64, 34}}, 6);
  w.road("footway", {{32, 0}, {30, 64}}, 2);
  // The last tree has a position but no third value; the painting has to cope with such short
  // entries.
  w.t.Trees = {{10, 10, 8}, {50, 50, 3}, {1, 2}};
  w.t.Bld.push_back({"house", 6, GroundWorld::rect(40, 40, 48, 48)});
  wtSetWorkers(1);
  const wg3Ground a = paint(w);
  wtSetWorkers(4);
  const wg3Ground b = paint(w);
  // The worker count outlasts the paint calls, so it is set back to 0 for the tests that follow.
  wtSetWorkers(0);
  EXPECT_EQ(a.img.Pix, b.img.Pix);
  EXPECT_EQ(a.cls, b.cls);
  EXPECT_EQ(a.corner, b.corner);
  EXPECT_GT(a.shade[px(a, 10, 10)], 0.99);
  EXPECT_EQ(a.mask[px(a, 44, 44)], kG3Bld);
  EXPECT_EQ(a.cls[px(a, 44, 44)], 0);
}

TEST(GroundCoast, IslandsBeachesAndSeaDistance) {
  GroundWorld w(64);
  wl3WaterIn sea;
  // The sea reaches past the tile on three sides, so the fill also has to clip to the raster.
  sea.Pts = GroundWorld::rect(20, -10, 80, 80);
  w.t.Sea.push_back(sea);
  w.t.Isl.push_back(GroundWorld::rect(40, 40, 50, 50));
  w.t.WX.emplace();
  w.t.WX->Beach.push_back({1, "shingle", "", GroundWorld::rect(42, 42, 48, 48)});
  w.t.WX->Beach.push_back({2, "", "", GroundWorld::rect(10, 10, 14, 14)});
  wg3Ground g = wg3Ground::make(kS, 64);
  ASSERT_TRUE(wg3CoastMasks(w.t, g, 1));
  // The probe is on the island but south of nothing else: the shingle beach begins at z = 42, so
  // the island's clearing of the sea shows alone.
  EXPECT_EQ(g.mask[px(g, 45, 41)], 0);  // island: neither sea nor the gravel bit
  EXPECT_EQ(g.mask[px(g, 45, 45)], kG3Beach | kG3Shingle);
  EXPECT_EQ(g.mask[px(g, 12, 12)], kG3Beach);
  EXPECT_EQ(g.mask[px(g, 30, 10)], kG3Sea);
  // Distances are positive on land and negative in the sea, and are cut off at 24 m either way.
  // Without a sea pixel there is no result, hence the check before it is read.
  const auto sd = wg3SeaDist(g);
  ASSERT_TRUE(sd);
  wg3Ground far = wg3Ground::make(kS, 64);
  far.fill(GroundWorld::rect(-1, -1, 5, 70), kG3Sea);  // sea west of x = 5
  const auto fd = wg3SeaDist(far);
  EXPECT_FLOAT_EQ((*fd)[px(far, 40, 30)], 24);       // land far away: the limit
  // Measured between pixel centres: 7.9 falls in the pixel centred at 7.875 and the last sea pixel
  // is centred at 4.875, so 3 m.
  EXPECT_NEAR((*fd)[px(far, 7.9, 30)], 3, 0.01);     // land 3 m from the last sea pixel
  wg3Ground deep = wg3Ground::make(kS, 64);
  // Fills the raster edge to edge; the loop then clears the last four columns, leaving a 1 m strip
  // as the only land.
  deep.fill(GroundWorld::rect(-1, -1, 64.5, 70), kG3Sea);
  for (size_t j = 0; j < size_t(kS); ++j)
    for (size_t i = size_t(kS) - 4; i < size_t(kS); ++i) deep.mask[i + j * size_t(kS)] = 0;  // land at x ≥ 63
  EXPECT_FLOAT_EQ((*wg3SeaDist(deep))[px(deep, 30, 30)], -24);  // 33 m out
  EXPECT_FALSE(wg3SeaDist(wg3Ground::make(16, 16)));
  GroundWorld noSea(64);
  noSea.t.Isl.push_back(GroundWorld::rect(1, 1, 5, 5));  // islands without sea: ignored
  wg3Ground n = wg3Ground::make(64, 64);
  EXPECT_FALSE(wg3CoastMasks(noSea.t, n, 1));
  EXPECT_TRUE(std::all_of(n.mask.begin(), n.mask.end(), [](uint8_t m) { return m == 0; }));
}

TEST(GroundCoast, ShoreAndCoastColours) {
  const wg3RGBd c{100, 110, 90};
  // From 6 m on, on either side of the waterline, the colour must come back exactly as given,
  // without a rounding trace of a blend.
  for (double d : {6.0, -6.0, 9.0}) {
    const wg3RGBd o = wg3Shore(d, 0.5, 0.5, c);
    EXPECT_EQ(o.r, c.r) << d;
    EXPECT_EQ(o.g, c.g) << d;
  }
  const wg3RGBd rim = wg3Shore(0, 0.5, 0.5, c);  // damp soil at 0.85
  // Red moves 85 % of the way from 100 to 78, which is 81.3, and is then darkened by 0.82 to
  // 66.666.
  EXPECT_NEAR(rim.r, (100 + (78 - 100) * 0.85) * 0.82, 1e-9);
  // A building keeps its pixel out of the coast even at a distance of -3, on the sea side.
  EXPECT_FALSE(wg3Coast(kG3Bld, false, -3, 6, 1, 0, 0, 0.5, 0.5, 0.5, c).coast);
  EXPECT_TRUE(wg3Coast(kG3Sea, true, -3, 6, 1, 0, 0, 0.5, 0.5, 0.5, c).coast);
  const auto beach = wg3Coast(kG3Beach, true, 3, 6, 1, 0, 0, 0.5, 0.5, 0.5, c);
  EXPECT_TRUE(beach.coast);
  EXPECT_EQ(beach.c.r, c.r);  // the photo shows the beach
  // With no mask bits, 1.5 m inland still counts as coast and 3 m no longer does; at 8 m the
  // colour is unchanged as well.
  EXPECT_TRUE(wg3Coast(0, false, 1.5, 6, 1, 0, 0, 0.5, 0.5, 0.5, c).coast);
  EXPECT_FALSE(wg3Coast(0, false, 3, 6, 1, 0, 0, 0.5, 0.5, 0.5, c).coast);
  EXPECT_EQ(wg3Coast(0, false, 8, 6, 1, 0, 0, 0.5, 0.5, 0.5, c).c.r, c.r);
}

}  // namespace
}  // namespace ov::tile
