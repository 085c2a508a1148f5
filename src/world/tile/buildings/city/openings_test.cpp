// Window rows and ground-floor openings of city walls, and single panes by tier.
#include "world/tile/buildings/city/openings.h"

#include <gtest/gtest.h>

#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/city/facade_kinds.h"
namespace ov::tile {
namespace {
using namespace testutil;

// The gaps of the glass band: the along ranges of the piers' ends on the wall mesh.
TEST(CityOpenings, GroundFloorOpenings) {
  struct Case {
    int64_t kind;
    double L, storey;
    std::vector<std::array<double, 2>> open;
    double bottom, top;
  } cases[] = {
      {8, 12.8, 4.6, {{0.45, 6.39}, {6.85, 12.79}}, 0.5, 3.12},
      {9, 10, 4.6, {{0.875, 9.99}}, 0.5, 3.12},
      {10, 8, 4.5, {{1, 7.99}}, 0.045, 3.9},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Site s(2);
    auto b = w3MakeB(bldIn(rectAt(0, 0, 20, 14), 3, "retail"));
    const w3F f;
    ASSERT_TRUE(s.ctx.ctGroundOpen(b, c.kind, f, c.L, 1, 0, 0, c.storey, c.storey));
    const auto& m = *s.mesh(std::string(ctSheetName(ctSheetOf(c.kind))));
    // Pier corners within the opening band mark the openings' ends.
    std::vector<double> ends;
    for (auto& p : m.P)
      if (std::fabs(p[1] - c.bottom) < 1e-4 || std::fabs(p[1] - c.top) < 1e-4) ends.push_back(p[0]);
    for (auto& o : c.open) {
      EXPECT_NE(std::find_if(ends.begin(), ends.end(), [&](double x) { return std::fabs(x - o[0]) < 1e-4; }), ends.end())
          << o[0];
      // The last pier, 1 cm wide, is a sliver the wall mapper drops.
      if (o[1] < c.L - 0.02)
        EXPECT_NE(std::find_if(ends.begin(), ends.end(), [&](double x) { return std::fabs(x - o[1]) < 1e-4; }),
                  ends.end())
            << o[1];
    }
    EXPECT_NEAR(boundsOf(*s.mesh("winGlass" + std::string(w3SheetLetter(ctSheetName(ctSheetOf(c.kind)))))).y1, c.top,
                1e-4);
    EXPECT_TRUE(s.has("winRooms"));
  }
  // Other kinds and a building too thin for rooms leave the floor to the caller.
  Site s(2);
  auto b = w3MakeB(bldIn(rectAt(0, 0, 20, 14), 3, "retail"));
  EXPECT_FALSE(s.ctx.ctGroundOpen(b, 11, w3F{}, 8, 1, 0, 0, 3.4, 3.4));
  auto thin = w3MakeB(bldIn(rectAt(0, 0, 20, 1.5), 3, "retail"));
  EXPECT_FALSE(s.ctx.ctGroundOpen(thin, 8, w3F{}, 8, 1, 0, 0, 4.6, 4.6));
}

TEST(CityOpenings, ShopFloorAtTierTwo) {
  Site s(2);
  auto b = w3MakeB(bldIn(rectAt(0, 0, 40, 14), 3, "retail"));
  ASSERT_TRUE(s.ctx.ctGroundOpen(b, 8, w3F{}, 64, 1, 0, 0, 4.6, 4.6));
  // One row box (5 quads) and one back picture per bay on the rooms; lit panels for
  // about 60 % of the ten bays.
  EXPECT_EQ(s.mesh("winRooms")->P.size(), 4u * (5 + 10));
  size_t lit = s.verts("windowsLit") / 4;
  size_t want = 0;
  for (int64_t j = 0; j < 10; ++j) want += b.h(j + 980) < 0.6;
  EXPECT_EQ(lit, want);
}

TEST(CityOpenings, UpperRows) {
  struct Case {
    int64_t kind, rows;
    double storey, y0, top, reached;
  } cases[] = {
      {4, 3, 3.0, 4.6, 13.61, 13.6}, {4, 5, 3.0, 4.6, 13.61, 13.6}, {4, 2, 3.0, 4.6, 13.61, 10.6},
      {4, 0, 3.0, 4.6, 13.61, 4.6},  {8, 3, 3.0, 4.6, 13.61, 4.6},  {4, 3, 0, 4.6, 13.61, 4.6},
  };
  for (auto& c : cases) {
    Site s(1);
    auto b = w3MakeB(bldIn(rectAt(0, 0, 20, 14), 4, "yes"));
    EXPECT_NEAR(s.ctx.ctUpperOpen(b, c.kind, c.rows, w3F{}, 9.6, 1, 0, c.storey, c.y0, c.top, 0.9), c.reached, 1e-9)
        << c.kind << " " << c.rows;
    const size_t rows = size_t(std::max(0.0, std::round((c.reached - c.y0) / 3)));
    // Per row: a row box of 5 quads and six room pictures (9.6 m of 1.6 m bays).
    EXPECT_EQ(s.verts("winRooms"), rows * 4 * (5 + 6));
  }
}

TEST(CityOpenings, PanesByTier) {
  for (int64_t tier : {0, 1, 2, 4}) {
    Site s(tier);
    s.ctx.w3PaneIn({0, 1504, 128, 192}, {0, 0, 128, 192}, w3F{}, 0, 1, 0, 1, -0.1);
    EXPECT_EQ(s.has("winGlassP"), tier <= 1) << tier;
    EXPECT_EQ(s.has("winSolidP"), tier <= 1) << tier;
    EXPECT_EQ(s.has("bld3_parts_q0"), tier > 1) << tier;
  }
}
}  // namespace
}  // namespace ov::tile
