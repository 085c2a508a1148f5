// The ground photo's samplers: pixel classes, the ground before a wall, roof colours
// and bands, the feature mask and the measured road widths.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "world/tile/ground/ground_test_util.h"
#include "world/tile/ground/photo_sampling.h"
#include "world/tile/ground/raster.h"
namespace ov::tile {
namespace {
using testutil::flatPicture;

constexpr uint8_t kLawn[3] = {60, 110, 50}, kGrey[3] = {120, 120, 120}, kSand[3] = {150, 140, 110};

// A tile of `edge` metres (one unit a metre unless mpu says otherwise) whose photo of
// S pixels is lawn except where paint gives another colour for a pixel.
wtTileIn photoTile(int S, double units, const std::function<const uint8_t*(int, int)>& paint = {}) {
  wtTileIn t;
  t.V = 2, t.Units = units, t.Detail = 3, t.DetailSet = true;
  t.Aer = flatPicture(S, S, kLawn[0], kLawn[1], kLawn[2]);
  if (paint)
    for (int y = 0; y < S; ++y)
      for (int x = 0; x < S; ++x)
        if (const uint8_t* c = paint(x, y)) {
          uint8_t* p = t.Aer.at(x, y);
          p[0] = c[0], p[1] = c[1], p[2] = c[2];
        }
  return t;
}

TEST(GroundPhotoSampling, PixelClassesAndAsphalt) {
  struct Case {
    double r, g, b;
    int cls;
    bool asphalt;
  } cases[] = {
      {120, 120, 120, 1, true}, {60, 110, 50, 2, false}, {30, 30, 30, 0, false}, {150, 140, 110, 1, false},
      {240, 240, 240, 0, false},  // brighter than paving
      {0, 0, 0, 0, false},        // black has no saturation
      {150, 150, 150, 1, false},  // paving, but too light for asphalt
      {40, 40, 40, 0, true},      // dark asphalt is no paving class
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wta3PixClass(c.r, c.g, c.b), c.cls) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(wta3Asphalt(c.r, c.g, c.b), c.asphalt) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(GroundPhotoSampling, RoofBandsAndMappedColours) {
  struct Band {
    double r, g, b;
    int64_t band;
  } bands[] = {{150, 60, 50, 19},   {180, 150, 120, 18}, {110, 100, 90, 25}, {120, 110, 80, 14}, {220, 220, 220, 27},
               {90, 100, 120, 15},  {80, 80, 80, 13},    {130, 130, 130, 16}, {170, 170, 170, 17}, {60, 40, 30, 26}};
  for (const auto& c : bands) EXPECT_EQ(w3RoofBandFor(c.r, c.g, c.b), c.band) << c.r << "," << c.g << "," << c.b;
  struct Hex {
    const char* s;
    bool ok;
    double r, g, b;
  } hex[] = {{"#A0b0C0", true, 160, 176, 192}, {"#a0b0c", false, 0, 0, 0}, {"a0b0c0", false, 0, 0, 0},
             {"#a0b0cg", false, 0, 0, 0},      {"#a0b0c00", false, 0, 0, 0}, {"", false, 0, 0, 0}};
  for (const auto& c : hex) {
    const wta3Colour got = w3HexRGB(c.s);
    EXPECT_EQ(got.ok, c.ok) << c.s;
    EXPECT_EQ(got.r, c.r) << c.s;
    EXPECT_EQ(got.g, c.g) << c.s;
    EXPECT_EQ(got.b, c.b) << c.s;
    const w3RoofBand band = w3RoofBandOSM(c.s);
    EXPECT_EQ(band.ok, c.ok) << c.s;
    if (c.ok) EXPECT_EQ(band.band, w3RoofBandFor(c.r, c.g, c.b));
  }
  EXPECT_EQ(w3RoofBandOSM("#963c32").band, 19);
}

TEST(GroundPhotoSampling, EdgeDistanceIncludesTheClosingEdge) {
  const std::vector<std::array<double, 2>> sq = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_DOUBLE_EQ(wta3EdgeDist(sq, 1, 5), 1);  // nearest the closing edge (0,10)→(0,0)
  EXPECT_DOUBLE_EQ(wta3EdgeDist(sq, 5, 5), 5);
  EXPECT_DOUBLE_EQ(wta3EdgeDist(sq, -3, 5), 3);
  EXPECT_TRUE(std::isinf(wta3EdgeDist({}, 0, 0)));
}

// A 64 m tile at one photo pixel per metre, roof pixels painted over the lawn.
TEST(GroundPhotoSampling, RoofColourNeedsTenSamplesAndAThirdOfThoseTried) {
  static const uint8_t roof[3] = {150, 60, 50}, dark[3] = {20, 20, 20};
  struct Case {
    const char* what;
    double w, h;        // footprint from (0, 0), metres
    int roofPixels;     // of the sampled pixels (row by row), the first are roof, the rest lawn
    bool darkRest;      // the rest dark (tried, not collected) instead of lawn
    bool ok;
  } cases[] = {
      {"9 collected", 5, 5, 99, false, false},
      {"16 collected", 6, 6, 99, false, true},
      {"12 of 40 tried", 10, 7, 12, false, false},
      {"14 of 40 tried", 10, 7, 14, false, true},
      {"12 of 40 tried, the rest too dark", 10, 7, 12, true, false},
  };
  for (const auto& c : cases) {
    int k = 0;
    // Sampled pixels are those at least 1 m inside: columns 1 .. w − 2, rows 1 .. h − 2.
    const wtTileIn t = photoTile(64, 64, [&](int x, int y) -> const uint8_t* {
      if (x < 1 || y < 1 || x > int(c.w) - 2 || y > int(c.h) - 2) return nullptr;
      return k++ < c.roofPixels ? roof : c.darkRest ? dark : nullptr;
    });
    const auto ph = wta3PhotoOf(t, 1);
    ASSERT_TRUE(ph);
    const wta3Colour got = wta3RoofColour(&*ph, {{0, 0}, {c.w, 0}, {c.w, c.h}, {0, c.h}});
    EXPECT_EQ(got.ok, c.ok) << c.what;
    if (got.ok) EXPECT_EQ(w3RoofBandFor(got.r, got.g, got.b), 19) << c.what;
  }
  EXPECT_FALSE(wta3RoofColour(nullptr, {{0, 0}, {9, 0}, {9, 9}}).ok);
  const wtTileIn t = photoTile(64, 64);
  const auto ph = wta3PhotoOf(t, 1);
  EXPECT_FALSE(wta3RoofColour(&*ph, {{0, 0}, {30, 0}}).ok);  // no polygon
}

TEST(GroundPhotoSampling, TheGroundBeforeAWall) {
  // The wall runs east along z = 10 and faces south; the strips lie in x 0..10 (A) and
  // 20..30 (B), 0..4 m out.
  const w3F wall{0, 10, 1, 0, 0, 1};
  struct Case {
    const char* what;
    const uint8_t *a, *b;  // colour of each strip, lawn elsewhere
    int side;
    bool noDrive, unpavedA;
  } cases[] = {
      {"paved A, lawn B", kGrey, kLawn, 0, false, false},
      {"lawn A, paved B", kLawn, kGrey, 1, false, false},
      {"both lawn", kLawn, kLawn, -1, true, false},
      {"both paved", kGrey, kGrey, -1, false, false},
      {"sand A, lawn B", kSand, kLawn, 0, false, true},
  };
  for (const auto& c : cases) {
    const wtTileIn t = photoTile(64, 64, [&](int x, int y) -> const uint8_t* {
      if (y < 10 || y >= 14) return nullptr;
      return x < 10 ? c.a : x >= 20 && x < 30 ? c.b : nullptr;
    });
    const auto ph = wta3PhotoOf(t, 1);
    ASSERT_TRUE(ph);
    EXPECT_EQ(wta3DriveSide(&*ph, wall, 0, 4, 0, 10, 20, 30), c.side) << c.what;
    EXPECT_EQ(wta3NoDrive(&*ph, wall, 0, 4, 0, 10, 20, 30), c.noDrive) << c.what;
    EXPECT_EQ(wta3Unpaved(&*ph, wall, 0, 10, 0, 4), c.unpavedA) << c.what;
    const wta3PavedShare p = wta3Paved(&*ph, wall, 0, 10, 0, 4);
    EXPECT_EQ(p.n, 40) << c.what;
  }
  const wtTileIn t = photoTile(64, 64);
  const auto ph = wta3PhotoOf(t, 1);
  // Too few samples to tell: a strip of 1 × 4 pixels, or an empty range.
  EXPECT_EQ(wta3DriveSide(&*ph, wall, 0, 4, 0, 1, 20, 30), -1);
  EXPECT_EQ(wta3Paved(&*ph, wall, 5, 5, 0, 4).n, 0);
  EXPECT_FALSE(wta3Unpaved(&*ph, wall, 0, 1, 0, 4));
  // Off the photo nothing is sampled.
  EXPECT_EQ(wta3Paved(&*ph, w3F{-100, -100, 1, 0, 0, 1}, 0, 10, 0, 4).n, 0);
  // No photo: the answers of an unknown ground.
  EXPECT_EQ(wta3DriveSide(nullptr, wall, 0, 4, 0, 10, 20, 30), -1);
  EXPECT_FALSE(wta3NoDrive(nullptr, wall, 0, 4, 0, 10, 20, 30));
  EXPECT_FALSE(wta3Unpaved(nullptr, wall, 0, 10, 0, 4));
  EXPECT_EQ(wta3Paved(nullptr, wall, 0, 10, 0, 4).n, 0);
}

TEST(GroundPhotoSampling, BaseMaskAtPhotoResolution) {
  // A 64 m tile at mpu 0.5 (128 units), a 128 px photo: two pixels per metre.
  wtTileIn t = photoTile(128, 128);
  wtRoadIn road;
  road.Width = 2, road.Pts = {{0, 20}, {128, 20}};  // z 10 m, half-width 1.5 m
  t.Roads.push_back(road);
  road.Bridge = 1, road.Pts = {{0, 100}, {128, 100}};  // z 50 m: a bridge leaves no mark
  t.Roads.push_back(road);
  wtBldIn b;
  b.Pts = {{20, 40}, {40, 40}, {40, 60}, {20, 60}};  // 10..20 m × 20..30 m
  t.Bld.push_back(b);
  t.Water.push_back({{{60, 40}, {80, 40}, {80, 60}, {60, 60}}});
  t.Green.push_back({"pitch", {{90, 40}, {110, 40}, {110, 60}, {90, 60}}});
  t.Green.push_back({"park", {{90, 70}, {110, 70}, {110, 90}, {90, 90}}});
  t.Park.push_back({"parking", {{20, 70}, {40, 70}, {40, 90}, {20, 90}}});
  const auto ph = wta3PhotoOf(t, 0.5);
  ASSERT_TRUE(ph);
  for (double grow : {0.0, 2.0}) {
    const wg3Ground g = wta3BaseMask(t, *ph, 0.5, grow);
    ASSERT_EQ(g.S, 128);
    EXPECT_EQ(g.size, 64);
    EXPECT_EQ(g.px, 2);
    EXPECT_TRUE(g.img.Pix.empty());
    const auto bit = [&](double x, double z) { return int(g.mask[g.at(x, z)]); };
    struct Probe {
      double x, z;
      int want;
    } probes[] = {
        {30, 11.2, 1},                   // on the road
        {30, 12.5, grow > 0 ? 1 : 0},    // beside it, reached when grown
        {30, 50, 0},                     // the bridge
        {15, 25, 1},                     // the building
        {15, 31, grow > 0 ? 1 : 0},      // 1 m beside it
        {35, 25, 1}, {50, 25, 1},        // water, pitch
        {50, 40, 0}, {15, 40, 0},        // park and parking stay clear
    };
    for (const auto& p : probes) EXPECT_EQ(bit(p.x, p.z), p.want) << p.x << "," << p.z << " grow " << grow;
  }
}

// A 300 m tile (1200 units at mpu 0.25), a 1200 px photo: four pixels per metre, lawn
// with an asphalt band along z = 150 m whose width widthAt(x) gives.
wtTileIn roadPhoto(const std::function<double(double)>& widthAt) {
  wtTileIn t = photoTile(1200, 1200);
  for (int x = 0; x < 1200; ++x) {
    const double half = widthAt((x + 0.5) / 4) / 2;
    for (int y = 0; y < 1200; ++y)
      if (const double z = (y + 0.5) / 4; z > 150 - half && z < 150 + half) {
        uint8_t* p = t.Aer.at(x, y);
        p[0] = p[1] = p[2] = 100;
      }
  }
  return t;
}

TEST(GroundPhotoSampling, MeasureRoad) {
  const std::vector<std::array<double, 2>> along = {{0, 150}, {300, 150}};
  struct Case {
    const char* what;
    std::function<double(double)> width;
    std::vector<std::array<double, 2>> pts;
    double want;
  } cases[] = {
      {"all 9 m", [](double) { return 9.0; }, along, 9},
      {"6 and 10 m in turn", [](double x) { return int(x / 8) % 2 ? 10.0 : 6.0; }, along, 0},
      {"16 m", [](double) { return 16.0; }, along, 16},
      {"9 m, drawn the other way", [](double) { return 9.0; }, {{300, 150}, {0, 150}}, 9},
      {"no asphalt", [](double) { return 0.0; }, along, 0},
      {"3 m: too narrow", [](double) { return 3.0; }, along, 0},
      {"asphalt under only a third", [](double x) { return x < 100 ? 9.0 : 0.0; }, along, 0},
      {"segments under 6 m have no probes", [](double) { return 9.0; }, {{10, 150}, {15, 150}, {20, 150}, {25, 150}}, 0},
      {"one point", [](double) { return 9.0; }, {{10, 150}}, 0},
  };
  for (const auto& c : cases) {
    const wtTileIn t = roadPhoto(c.width);
    const auto ph = wta3PhotoOf(t, 0.25);
    ASSERT_TRUE(ph);
    EXPECT_DOUBLE_EQ(wta3MeasureRoad(*ph, c.pts), c.want) << c.what;
  }
  // A field of asphalt: each walk reaches its 20 m, the width 40 is not taken.
  const wtTileIn all = roadPhoto([](double) { return 300.0; });
  EXPECT_EQ(wta3MeasureRoad(*wta3PhotoOf(all, 0.25), along), 0);
}

TEST(GroundPhotoSampling, RoadWidths) {
  struct Case {
    const char* what;
    double photoWidth;
    std::function<void(wtRoadIn&, wtTileIn&)> set;
    double width;
    int64_t lanes;
  } cases[] = {
      {"9 m over 6 m", 9, {}, 9, 2},
      {"9 m over 6.1 m: less than 3 m wider", 9, [](wtRoadIn& r, wtTileIn&) { r.Width = 6.1; }, 6.1, 1},
      {"16 m", 16, {}, 16, 5},
      {"25 m: six lanes at most", 25, {}, 25, 6},
      {"a width tag", 16, [](wtRoadIn& r, wtTileIn&) { r.WTag = 6; }, 6, 1},
      {"a bus lane", 16, [](wtRoadIn& r, wtTileIn&) { r.Bus = 1; }, 6, 1},
      {"a cycle lane", 16, [](wtRoadIn& r, wtTileIn&) { r.Cy = 1; }, 6, 1},
      {"forward lanes", 16, [](wtRoadIn& r, wtTileIn&) { r.LanesF = 1; }, 6, 1},
      {"parking lanes", 16, [](wtRoadIn& r, wtTileIn&) { r.Park = 1; }, 6, 1},
      {"three lanes", 16, [](wtRoadIn& r, wtTileIn&) { r.Lanes = 3; }, 6, 3},
      {"a bridge", 16, [](wtRoadIn& r, wtTileIn&) { r.Bridge = 1; }, 6, 1},
      {"another layer", 16, [](wtRoadIn& r, wtTileIn&) { r.Layer = -1; }, 6, 1},
      {"a service road", 16, [](wtRoadIn& r, wtTileIn&) { r.Kind = "service"; }, 6, 1},
      {"a residential street", 16, [](wtRoadIn& r, wtTileIn&) { r.Kind = "residential"; }, 16, 5},
      {"detail 2", 16, [](wtRoadIn&, wtTileIn& t) { t.Detail = 2; }, 6, 1},
      {"no photo", 16, [](wtRoadIn&, wtTileIn& t) { t.Aer = {}; }, 6, 1},
  };
  for (const auto& c : cases) {
    wtTileIn t = roadPhoto([&](double) { return c.photoWidth; });
    wtRoadIn r;
    r.Kind = "tertiary", r.Width = 6, r.Lanes = 1, r.Pts = {{0, 600}, {1200, 600}};
    if (c.set) c.set(r, t);
    t.Roads.push_back(r);
    const wtTileIn got = wta3RoadWidths(t, 0.25);
    ASSERT_EQ(got.Roads.size(), 1u);
    EXPECT_DOUBLE_EQ(got.Roads[0].Width, c.width) << c.what;
    EXPECT_EQ(got.Roads[0].Lanes, c.lanes) << c.what;
    EXPECT_EQ(t.Roads[0].Width, r.Width) << c.what << ": the input is left as it was";
  }
}

}  // namespace
}  // namespace ov::tile
