// The spots pass: prop lines on a road moved clear or left out and counted, other
// lines and unusable ones unchanged and in their order.
#include <gtest/gtest.h>

#include "world/tile/streets/cleanup.h"
#include "world/tile/streets/stages.h"
#include "world/tile/streets/street_test_util.h"
namespace ov::tile {
namespace {
using testutil::StreetWorld;

TEST(StreetSpots, MovedLeftOutOrUnchanged) {
  StreetWorld w(2);
  w.road("residential", {{10, 100}, {240, 100}}, 8, 2);
  w.out.st3 = w.bare();
  const std::vector<std::string> lines = {
      R"(<lamp x="50" y="2" z="100"/>)",
      R"(  <bp k="bench" x="120.00" y="2.50" z="103.9" ry="0"/>)",
      R"(<bp k="bench" x="50" y="2" z="150"/>)",
      R"(<billboard x="60" y="2" z="100"/>)",
      R"(<bp k="bench" x="1.5abc" y="2" z="100"/>)",
      R"(<pot x="70" y="2"/>)",
      R"(<pot x="nan" y="2" z="100"/>)",
      R"(<pot x="70" y="2" z="100)",
      R"(<bp k="cone" x="80" x="1e999" y="2" z="100"/>)",
  };
  w.out.xmlMore = lines;
  wl3SpotsOffRoads(w.out, nullptr);
  ASSERT_EQ(w.out.xmlMore.size(), lines.size() - 1);
  EXPECT_EQ(w.out.xmlMore[0], lines[0]);
  EXPECT_EQ(w.out.xmlMore[2], lines[2]);
  for (size_t i = 3; i < w.out.xmlMore.size(); i++) EXPECT_EQ(w.out.xmlMore[i], lines[i + 1]);
  // The moved bench keeps its height above the ground and gets 2 decimals.
  const std::string& moved = w.out.xmlMore[1];
  EXPECT_NE(moved, lines[1]);
  EXPECT_NE(moved.find(R"( y="2.50")"), std::string::npos) << moved;
  EXPECT_NE(moved.find(R"( ry="0")"), std::string::npos) << moved;
  const size_t z = moved.find(" z=\"");
  ASSERT_NE(z, std::string::npos);
  const double zv = std::stod(moved.substr(z + 4));
  EXPECT_GT(zv, 104.3);
  EXPECT_LE(zv, 103.9 + 2.5);
  EXPECT_EQ(w.counter("spots off the roads: moved (bp bench)"), 1);
  EXPECT_EQ(w.counter("spots off the roads: left out (billboard )"), 1);
  // The same lines give the same bytes again.
  StreetWorld w2(2);
  w2.road("residential", {{10, 100}, {240, 100}}, 8, 2);
  w2.out.st3 = w2.bare();
  w2.out.xmlMore = lines;
  wl3SpotsOffRoads(w2.out, nullptr);
  EXPECT_EQ(w2.out.xmlMore, w.out.xmlMore);
}

TEST(StreetSpots, FootprintsAndAisles) {
  StreetWorld w;
  w.road("residential", {{10, 100}, {240, 100}}, 8);
  auto st = w.bare();
  // A bench beside the road: clear along the road, not when turned across it.
  EXPECT_TRUE(w3FootClear(*st, 0.95, 0.35, 120, 104.8, 0, 1));
  EXPECT_FALSE(w3FootClear(*st, 0.95, 0.35, 120, 104.8, 1, 0));
  st->aisles.push_back({{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, {}});
  EXPECT_TRUE(w3InAisle(*st, 0.5, 5, 5));
  EXPECT_TRUE(w3InAisle(*st, 0.5, 10.3, 5));
  EXPECT_FALSE(w3InAisle(*st, 0.5, 11, 5));
  // Outside the lot by r or more: not in the aisle.
  st->aisles[0].lot = {{0, 0}, {9, 0}, {9, 10}, {0, 10}};
  EXPECT_FALSE(w3InAisle(*st, 0.5, 9.6, 5));
  EXPECT_TRUE(w3InAisle(*st, 0.5, 9.4, 5));
}

}  // namespace
}  // namespace ov::tile
