/*
 * Checks what the decoration tells other stages: whether a tile is crowded, which building model
 * was noted, and which ground its beds cover. The tiles are minimal and the bed quads are written
 * by hand.
 */
#include <gtest/gtest.h>

#include "world/tile/buildings/deco_notes.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/land/pass_seams.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/night.h"

namespace ov::tile {
namespace {

wtTileIn decoTile(int64_t v, int64_t detail) {
  wtTileIn t;
  t.V = v, t.Detail = detail, t.DetailSet = true;
  return t;
}

// n houses of four corners; 267 of them plan at tier 3.
void addHouses(wtTileIn& t, int n) {
  wtBldIn r;
  r.Kind = "house", r.Levels = 1, r.Height = 10;
  r.Pts = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  for (int i = 0; i < n; i++) t.Bld.push_back(r);
}

// The first two rows differ by one house and so pin the edge of the tier. The rows with 400 houses
// show that density alone is not enough: version and detail must fit too.
TEST(Wd3Crowded, DenseDetail3TilesOnly) {
  struct Case {
    int64_t v, detail;
    int houses;
    bool crowded;
  } cases[] = {{2, 3, 267, true}, {2, 3, 266, false}, {1, 3, 400, false}, {2, 2, 400, false}, {3, 4, 400, true}};
  for (auto& c : cases) {
    auto t = decoTile(c.v, c.detail);
    addHouses(t, c.houses);
    EXPECT_EQ(wd3Crowded(t, 1), c.crowded) << c.v << " " << c.detail << " " << c.houses;
  }
}

TEST(Wd3NoteGB, StoresTheLastFitOnDetail3) {
  wl2Out out;
  auto t2 = decoTile(2, 2);
  // At detail 2 the note leaves no record behind, so the lookup gives null.
  wd3NoteGB(t2, out, 4, gbModel{"kiosk", "p"}, 1, 2, 0.5, 1);
  EXPECT_EQ(wu3TileOf(t2, out), nullptr);

  auto t = decoTile(2, 3);
  wd3NoteGB(t, out, 4, gbModel{"kiosk", "p"}, 1, 2, 0.5, 1);
  // Both notes use key 4, so the second replaces the first instead of adding to it.
  wd3NoteGB(t, out, 4, gbModel{"shed", "q"}, 3, 4, 0.25, 2);
  auto* ex = wu3TileOf(t, out);
  ASSERT_NE(ex, nullptr);
  auto& gb = wdN(*ex).gb;
  ASSERT_EQ(gb.size(), 1u);
  EXPECT_EQ(gb.at(4).m.id, "shed");
  EXPECT_EQ(gb.at(4).x, 3);
  EXPECT_EQ(gb.at(4).s, 2);
  EXPECT_TRUE(wdN(*ex).front.empty());
}

// The first quad gives two triangles, the point none and the line two, because its extent along z
// is 3 and a triangle is dropped only when both extents vanish.
TEST(Wd3Paved, BedQuadsBecomeTwoTriangles) {
  wl2Out out;
  out.deco3.push_back({{{1, 1}, {5, 1}, {5, 3}, {1, 3}}});   // crosses the 4 m cell line
  out.deco3.push_back({{{7, 7}, {7, 7}, {7, 7}, {7, 7}}});   // a point: nothing
  out.deco3.push_back({{{9, 9}, {9, 12}, {9, 12}, {9, 9}}});  // a line along z: kept
  wg3Paved pv;
  wd3Paved(pv, out);
  ASSERT_EQ(pv.tris.size(), 4u);
  EXPECT_EQ(pv.tris[0].lo, (wg3Pt{1, 1}));
  EXPECT_EQ(pv.tris[0].hi, (wg3Pt{5, 3}));
  // The second half is made of corners 0, 2 and 3, so its last point is (1, 3).
  EXPECT_EQ(pv.tris[1].c, (wg3Pt{1, 3}));
  // Both halves reach from x = 1 to 5 and are therefore listed in the second cell as well.
  EXPECT_EQ(pv.grid.at({1, 0}).size(), 2u);
  EXPECT_TRUE(pv.near(3, 2, 0.1));
  EXPECT_FALSE(pv.near(7, 7, 0.5));
}

}  // namespace
}  // namespace ov::tile
