// Farmstead placement, the farm buildings and the small structures, measured on the
// meshes they leave in the build context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/build_context.h"
#include "world/tile/land/landuse/farm_place.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

// A flat 400 m tile, ground at 2 m, one pixel a metre, no roads near.
struct FarmWorld {
  wtTileIn t;
  wtGround g;
  wg3Ground w = wg3Ground::make(400, 400);
  // Numbers the meshes of this world; it is raised before use, so the first mesh gets 1.
  int64_t ids = 0;
  FarmWorld() {
    t.V = 2, t.Units = 400, t.Detail = 3, t.DetailSet = true;
    // Four equal corner heights on a single 400 m cell make the ground level, so expected heights
    // need no slope term.
    g.n = 2, g.cell = 400, g.h = {2, 2, 2, 2};
  }
  lx3Build ctx() {
    // The mesh factory captures this and the raster is passed by address, so the FarmWorld must
    // outlive the context and stay where it is.
    return lx3Build(t, 1, g, &w, [this](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); });
  }
};

// The ring is left open: the last point is one step short of the first, with no closing copy.
std::vector<w3V2> farmCircle(double cx, double cz, double r, int n = 32) {
  std::vector<w3V2> p;
  for (int k = 0; k < n; ++k) {
    const double a = 2 * std::numbers::pi * k / n;
    p.push_back({cx + r * std::cos(a), cz + r * std::sin(a)});
  }
  return p;
}
std::vector<w3V2> farmRect(double cx, double cz, double hl, double hw) {
  return {{cx - hl, cz - hw}, {cx + hl, cz - hw}, {cx + hl, cz + hw}, {cx - hl, cz + hw}};
}
// A missing or empty mesh gives minus infinity, which fails any height comparison instead of
// passing as ground level.
double farmTop(const std::shared_ptr<wsMesh>& m) {
  double y = -std::numeric_limits<double>::infinity();
  if (m)
    for (const auto& p : m->P) y = std::max(y, double(p[1]));
  return y;
}
// Looks the counter up with find because the context is const here; a kind that was never built
// has no entry and reads as 0.
int64_t farmCount(const lx3Build& b, const std::string& k) {
  const auto it = b.counts.find(k);
  return it == b.counts.end() ? 0 : it->second;
}

constexpr double kFarmBase = 2 - 0.15;  // floors lie 0.15 m below the lowest ground point

TEST(FarmPlace, PlacementTable) {
  struct Case {
    std::string name, kind;
    std::vector<w3V2> pts;
    double h;
    std::string built;  // the counter raised, "" for nothing
    double height;      // the structure's own height (wall height of barns and sheds)
    double over;        // what stands above it: roof, dome or cone
  };
  // Expected heights follow the clamps in place. A 20 m barn gives 0.55 × 20 = 11, cut to 6; a 5 m
  // shed gives 0.8 × 5 = 4; a bin of radius 4 gets 1.3 × 4 = 5.2; a cooling tower of radius 40
  // gets 1.45 × 80 = 116.
  const std::vector<Case> cases = {
      {"10 × 8 barn, no height: walls 3.6", "barn", farmRect(100, 100, 5, 4), 0, "barn", 3.6, 0.86 * 4},
      {"10 × 8 barn, 20 m: walls 6", "barn", farmRect(100, 100, 5, 4), 20, "barn", 6, 0.86 * 4},
      {"barn of half length 61", "barn", farmRect(200, 200, 61, 10), 0, "", 0, 0},
      {"shed of half width 41", "shed", farmRect(200, 200, 45, 41), 0, "", 0, 0},
      {"shed 20 × 10, 5 m", "shed", farmRect(100, 100, 10, 5), 5, "shed", 4, 0.27 * 5},
      {"bin r 4 without height", "bin", farmCircle(100, 100, 4), 0, "bin", 5.2, 0.55 * 4},
      {"silo r 4 without height is a bin", "silo", farmCircle(100, 100, 4), 0, "bin", 5.2, 0.55 * 4},
      {"silo r 3 without height", "silo", farmCircle(100, 100, 3), 0, "silo", 16.5, 0.75 * 3},
      {"silo r 3, 30 m", "silo", farmCircle(100, 100, 3), 30, "silo", 30, 0.75 * 3},
      {"silo r 3, 5 m is a bin", "silo", farmCircle(100, 100, 3), 5, "bin", 5, 0.55 * 3},
      {"square silo is a shed", "silo", farmRect(100, 100, 4, 4), 0, "shed", 3, 0.27 * 4},
      {"cooling r 40 without height", "cooling", farmCircle(200, 200, 40, 16), 0, "cooling", 116, 0},
      {"cooling r 40, 150 m kept", "cooling", farmCircle(200, 200, 40, 16), 150, "cooling", 150, 0},
      {"cooling r 7", "cooling", farmCircle(200, 200, 7, 16), 0, "", 0, 0},
      {"round elevator is a silo of 34 m", "elevator", farmCircle(100, 100, 3), 0, "silo", 34, 0.75 * 3},
      {"two points", "barn", {{1, 1}, {20, 20}}, 0, "", 0, 0},
      {"no kind", "", farmRect(100, 100, 5, 4), 0, "", 0, 0},
  };
  for (const auto& c : cases) {
    // A new world and context for each case keep counters and meshes from carrying over.
    FarmWorld fw;
    lx3Build b = fw.ctx();
    // The longitude only picks the barn colour, so one value serves the whole table.
    b.place(c.kind, c.pts, c.h, -90);
    int64_t total = 0;
    for (const auto& [k, n] : b.counts) total += n;
    // A refused footprint must raise no counter and also leave the solid mesh pointer null, not
    // merely empty.
    if (c.built.empty()) {
      EXPECT_EQ(total, 0) << c.name;
      EXPECT_FALSE(b.solid) << c.name;
      continue;
    }
    // The sum over all counters catches a second structure that the check of the expected counter
    // alone would miss.
    EXPECT_EQ(total, 1) << c.name;
    EXPECT_EQ(farmCount(b, c.built), 1) << c.name;
    // The highest vertex is measured from the sunken floor, so wall height and roof, dome or cone
    // add up. The 3.6 m barn reaches 3.6 + 0.86 × 4 = 7.04.
    EXPECT_NEAR(farmTop(b.solid) - kFarmBase, c.height + c.over, 1e-3) << c.name;
    EXPECT_TRUE(b.solid->Solid) << c.name;
  }
}

TEST(FarmPlace, CoolingTowersLeaveSteam) {
  FarmWorld fw;
  lx3Build b = fw.ctx();
  b.place("cooling", farmCircle(200, 200, 40, 16), 0, -90);
  ASSERT_EQ(b.fx.steam.size(), 1u);
  // The steam radius is 0.62 of the footprint radius: 0.62 × 40 = 24.8.
  EXPECT_NEAR(b.fx.steam[0].r, 24.8, 1e-9);
  EXPECT_NEAR(b.fx.steam[0].p[1], kFarmBase + 116, 1e-9);
  // On water under the test circle: no tower, no steam.
  FarmWorld wet;
  // The patch is centred on (240, 200), a point of the 40 m circle around (200, 200), while the
  // tower's centre stays dry. Water under the rim must be enough to refuse the tower.
  wet.w.fill({{230, 190}, {250, 190}, {250, 210}, {230, 210}}, kG3Water);
  lx3Build c = wet.ctx();
  c.place("cooling", farmCircle(200, 200, 40, 16), 0, -90);
  EXPECT_TRUE(c.fx.steam.empty());
  EXPECT_EQ(farmCount(c, "cooling"), 0);
}

TEST(FarmPlace, RedBarnFlipsAtLongitudeMinus100) {
  int flips = 0;
  // Both calls share the position and therefore the hash, so only the longitude term differs and
  // the result must flip at each of the 20 positions.
  for (int k = 0; k < 20; ++k) flips += lx3RedBarn(-99.9, 13.0 * k, 7.0 * k) != lx3RedBarn(-100.1, 13.0 * k, 7.0 * k);
  EXPECT_EQ(flips, 20);
}

TEST(FarmPlace, HasBuildingAndCentres) {
  // Counting the closing copy would pull the mean to 8 / 5 = 1.6 on both axes.
  EXPECT_EQ(lx3CentroidU({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}), (std::array<double, 2>{2, 2}));
  // An empty ring is divided by 1 rather than 0, which gives the origin instead of NaN.
  EXPECT_EQ(lx3CentroidU({}), (std::array<double, 2>{0, 0}));
  EXPECT_FALSE(lx3HasBld(nullptr, {{0, 0}, {1, 0}, {1, 1}}, 1));
}

TEST(FarmBuildings, BarnMeasures) {
  FarmWorld fw;
  lx3Build b = fw.ctx();
  b.barn(true, 100, 100, 0, 10, 5, 4.5);
  ASSERT_EQ(farmCount(b, "barn"), 1);
  // Wall height 4.5 plus a roof of 0.86 × 5 = 4.3.
  EXPECT_NEAR(farmTop(b.solid) - kFarmBase, 8.8, 1e-4);
  double x0 = 1e9, x1 = -1e9;
  for (const auto& p : b.solid->P) x0 = std::min(x0, double(p[0])), x1 = std::max(x1, double(p[0]));
  // The mesh is 0.7 m longer than the 20 m footprint.
  EXPECT_NEAR(x1 - x0, 20.7, 1e-4);
  // The door and the loft door on the +x end, 0.03 m off the wall.
  double dz = 0, dy0 = 1e9, dy1 = -1e9, lz = 0, ly0 = 1e9, ly1 = -1e9;
  for (const auto& p : b.deco->P) {
    // 110.03 is the centre 100 plus the half length 10 plus the 0.03 m offset; vertices elsewhere
    // on the decoration mesh are passed over.
    if (std::abs(p[0] - 110.03f) > 1e-3) continue;
    const double y = p[1] - kFarmBase, z = std::abs(p[2] - 100.0);
    // A height of 5 m separates the two doors: the lower one ends well below it and the loft door
    // starts at 5.5.
    if (y < 5) dz = std::max(dz, z), dy0 = std::min(dy0, y), dy1 = std::max(dy1, y);
    else lz = std::max(lz, z), ly0 = std::min(ly0, y), ly1 = std::max(ly1, y);
  }
  // dz is the largest distance from the axis at z = 100, so the full width is twice that.
  EXPECT_NEAR(2 * dz, 4.8, 1e-4);
  EXPECT_NEAR(dy1 - dy0, 3.6, 1e-4);
  EXPECT_NEAR(2 * lz, 1.4, 1e-4);
  EXPECT_NEAR(ly0, 5.5, 1e-4);
  EXPECT_NEAR(ly1 - ly0, 1.4, 1e-4);
}

TEST(FarmBuildings, ElevatorBinsAlongTheFootprint) {
  struct Case {
    double hl, hw;
    double lo, hi;  // the bins' outer ends along the axis
  };
  // The spans are whole multiples of the footprint width: 24 m is three times 8, and 5 m is once
  // 5. Both start at the low end of the axis and leave the rest of the length free of bins.
  for (const Case c : {Case{15, 4, -15, 9}, Case{3, 2.5, -3, 2}}) {
    FarmWorld fw;
    lx3Build b = fw.ctx();
    b.elevator(100, 100, 0, c.hl, c.hw, 20);
    ASSERT_EQ(farmCount(b, "elevator"), 1);
    double lo = 1e9, hi = -1e9;
    for (const auto& p : b.solid->P)
      if (std::abs(p[1] - kFarmBase) < 1e-4) lo = std::min(lo, p[0] - 100.0), hi = std::max(hi, p[0] - 100.0);
    EXPECT_NEAR(lo, c.lo, 1e-4) << c.hl;
    EXPECT_NEAR(hi, c.hi, 1e-4) << c.hl;
  }
}

TEST(FarmBuildings, WindTowerMeasures) {
  FarmWorld fw;
  lx3Build b = fw.ctx();
  const auto hub = b.windTower(100, 100, 85);
  ASSERT_TRUE(hub);
  // The tower's foot is sunk 0.3 m into ground at 2 m, and the hub height counts from that foot.
  // The mast itself ends at 83, 2 m below the hub.
  EXPECT_NEAR((*hub)[1], 2 - 0.3 + 85, 1e-9);
  EXPECT_NEAR(farmTop(b.solid) - (2 - 0.3), 83, 1e-4);
  double foot = 0, top = 0;
  for (const auto& p : b.solid->P) {
    const double r = std::hypot(p[0] - 100.0, p[2] - 100.0);
    // Picks the foot ring at 2 - 0.3 = 1.7 and the top ring at 1.7 + 83 = 84.7; the largest radius
    // in each gives half the diameter checked below.
    if (std::abs(p[1] - 1.7) < 1e-4) foot = std::max(foot, r);
    if (std::abs(p[1] - 84.7) < 1e-3) top = std::max(top, r);
  }
  EXPECT_NEAR(2 * foot, 4.2, 1e-4);
  EXPECT_NEAR(2 * top, 2.6, 1e-4);
  // No room: on water, or too near a road.
  FarmWorld wet;
  // The water starts 1 m from the tower's centre, inside the foot radius of 2.1 m, so the centre
  // itself is dry.
  wet.w.fill({{101, 99}, {104, 99}, {104, 101}, {101, 101}}, kG3Water);
  lx3Build c = wet.ctx();
  EXPECT_FALSE(c.windTower(100, 100, 85));
  EXPECT_EQ(farmCount(c, "wind"), 0);
}

TEST(FarmBuildings, ParkSignRowsAndFacing) {
  FarmWorld fw;
  lx3Build b = fw.ctx();
  b.parkSign(0, 100, 100, 0, 1);
  b.parkSign(3, 200, 100, 0, 1);
  ASSERT_EQ(farmCount(b, "parkSign"), 2);
  // Two signs with two faces of four vertices each; the second sign therefore starts at index 8.
  ASSERT_EQ(b.sign->P.size(), 16u);
  const auto& uv = b.sign->UV;
  // Each row takes a quarter of the texture height, less 0.006 at both edges. Row 0 runs from
  // 0.006 to 0.244, and row 3 from 0.756 to 0.994.
  EXPECT_FLOAT_EQ(uv[0][1], 0.244f);
  EXPECT_FLOAT_EQ(uv[2][1], 0.006f);
  EXPECT_FLOAT_EQ(uv[8][1], 0.994f);
  EXPECT_FLOAT_EQ(uv[10][1], 0.756f);
  // The back face runs along the board the other way from the front face.
  EXPECT_GT(b.sign->P[0][0], b.sign->P[1][0]);
  EXPECT_LT(b.sign->P[4][0], b.sign->P[5][0]);
}

}  // namespace
}  // namespace ov::tile
