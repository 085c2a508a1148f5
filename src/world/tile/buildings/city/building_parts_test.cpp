// The building-part records: their door wall, the order of their starting heights, and
// the storey and bay caps and skips they share with the main buildings.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/buildings/building_ops.h"
#include "world/tile/buildings/building_test_util.h"
#include "world/tile/buildings/city/party_walls.h"
#include "world/tile/gen2/buildings.h"
namespace ov::tile {
namespace {
using namespace testutil;

TEST(CityParts, DoorWallNearestTheStreet) {
  const wtPts box = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};
  struct Case {
    const char* what;
    wtPts poly;
    std::vector<std::vector<wtPt>> streets;
    int64_t want;
  } cases[] = {
      {"no street", box, {}, 0},
      {"a street north of the box", box, {{{-20, 20}, {30, 20}}}, 2},
      {"a street east, and a farther one south", box, {{{-20, -30}, {30, -30}}, {{16, -20}, {16, 20}}}, 1},
      {"equally near: the first edge", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{12, 12}, {12, 12}}}, 1},
      {"no edge of 3 m", {{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {{{-20, 20}, {30, 20}}}, 0},
      {"only the long edge counts", {{0, 0}, {2, 0}, {2, 9}, {0, 9}}, {{{-20, -5}, {30, -5}}}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(wl3PartDoorWall(c.poly, c.streets), c.want) << c.what;
}

struct PartsRun {
  wtTileIn t;
  wtGround g = flatGround();
  wl2Out out;
  std::unique_ptr<wl2Getter> getter;
  PartsRun() {
    t.V = 2, t.N = 3, t.Units = 200, t.Detail = 3, t.DetailSet = true;
    auto n = std::make_shared<int64_t>(0);
    getter = std::make_unique<wl2Getter>([n](const std::string& name) { return std::make_shared<wsMesh>(name, ++*n); });
  }
  // A three-storey block of 12 × 10 m at x, starting minH up and 10 m tall.
  wtBldIn& add(double x, double minH) {
    wtBldIn b;
    b.Kind = "yes", b.Height = minH + 10, b.MinH = minH, b.Levels = 3;
    b.Pts = {{x, 20}, {x + 12, 20}, {x + 12, 30}, {x, 30}};
    t.Bp.push_back(b);
    return t.Bp.back();
  }
  void run() { wl3Pieces(t, g, getter->fn(), out, {}, {}, 2, 1.0, {}); }
};

TEST(CityParts, BuiltInOrderOfTheirStartingHeight) {
  // Parts at x 0, 20 and 40 starting 0, 12 and 6 m up are built 0, 6, 12: in every mesh
  // they share, the vertices of the part at 40 come before those of the part at 20.
  PartsRun r;
  r.add(0, 0);
  r.add(20, 12);
  r.add(40, 6);
  r.run();
  EXPECT_EQ(r.out.bld, 3);
  const std::map<int, int> rank{{0, 0}, {2, 1}, {1, 2}};  // part by x → place in the build order
  int shared = 0;
  for (const auto& [name, n] : r.getter->nodes()) {
    std::vector<int> seen;
    for (const auto& p : n.mesh->P) {
      const int part = p[0] < 16 ? 0 : p[0] < 36 ? 1 : 2;
      if (seen.empty() || seen.back() != part) seen.push_back(part);
    }
    if (seen.size() > 1) ++shared;
    for (size_t k = 1; k < seen.size(); ++k)
      EXPECT_LT(rank.at(seen[k - 1]), rank.at(seen[k])) << name;
  }
  EXPECT_GT(shared, 0);
}

TEST(CityParts, CapsAndSkipsOfTheMainBuildings) {
  struct Case {
    const char* what;
    void (*edit)(wtBldIn&);
    int64_t built;
  } cases[] = {
      {"a plain part", [](wtBldIn&) {}, 1},
      {"more storeys than any building", [](wtBldIn& b) { b.Levels = kWl2MaxStoreys + 1; }, 0},
      {"2^62 storeys", [](wtBldIn& b) { b.Levels = int64_t(1) << 62; }, 0},
      {"an edge of more bays than any building", [](wtBldIn& b) { b.Pts[1][0] = b.Pts[2][0] = 1e6; }, 0},
      {"two points", [](wtBldIn& b) { b.Pts.resize(2); }, 0},
      {"hidden", [](wtBldIn& b) { b.HP = 1; }, 0},
      {"900.0001 m", [](wtBldIn& b) { b.Height = 900.0001; }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PartsRun r;
    c.edit(r.add(0, 0));
    r.run();
    EXPECT_EQ(r.out.bld, c.built);
  }
}

}  // namespace
}  // namespace ov::tile
