/*
 * Pins the climate functions at table rows, between rows, at box bounds and beyond clamps, so that
 * a changed table or bound shows up as a changed number. The line cases go through lx3ClimAt and
 * thus also check how it combines the single functions. Expected values are literals or the same
 * arithmetic written out beside the case.
 */
#include "world/tile/kit/climate.h"

#include <gtest/gtest.h>

namespace ov::tile {
namespace {

TEST(Climate, LinesByLatitudeAndCoast) {
  struct Case {
    double lon, lat, tree, snowS, snowW;
  } cases[] = {
      {10, 0, 3900, 4900, 4900}, {10, 20, 3900, 5000, 0}, {20, 70, 0, 300, 0}, {20, 75, 0, 0, 0}, {-123, 47, 0, 0, 0},
  };
  // lat 20: drop = 2050 × smooth(15, 32, 20).
  double t = (20.0 - 15) / 17;
  cases[1].snowW = 5000 - 2050 * t * t * (3 - 2 * t);
  // lon −123, lat 47 is maritime: table values 2000 + (2900 − 2000) × 2/5 = 2360 and 2900.
  cases[4].tree = 2000 + (2900 - 2000) * 2.0 / 5 - 300;
  cases[4].snowS = 2900 - 350;
  cases[4].snowW = 2900 - 350 - 2050;
  for (auto& c : cases) {
    auto k = lx3ClimAt(c.lon, c.lat);
    EXPECT_NEAR(k.tree, c.tree, 1e-9) << c.lat;
    EXPECT_NEAR(k.snowS, c.snowS, 1e-9) << c.lat;
    EXPECT_NEAR(k.snowW, c.snowW, 1e-9) << c.lat;
  }
  EXPECT_EQ(lx3Maritime(-123, 47), 1);
  // Longitude 10 is in no maritime box at either latitude, so only the absolute latitude counts.
  EXPECT_EQ(lx3ClimAt(10, -45).tree, lx3ClimAt(10, 45).tree);
  EXPECT_EQ(lx3SnowDrop(15), 0);
  EXPECT_EQ(lx3SnowDrop(-32), 2050);
  EXPECT_EQ(lx3Lerp({{0, 1}, {10, 3}}, 10), 3);
  EXPECT_EQ(lx3Lerp({{0, 1}, {10, 3}}, 5), 2);
  EXPECT_EQ(lx3Lerp({{0, 1}, {10, 3}}, -5), 1);
}

TEST(Climate, IceDryAndSnowShift) {
  EXPECT_EQ(lx3IceCap(0, -62, -100), 1);
  EXPECT_EQ(lx3IceCap(0, 78, 0), 1);
  EXPECT_EQ(lx3IceCap(-40, 70, 700), 1);
  EXPECT_EQ(lx3IceCap(-40, 70, 100), 0);
  EXPECT_EQ(lx3IceCap(0, 70, 700), 0);
  EXPECT_EQ(lx3Dry(10, 24, 200), 1);
  // 3100 m is above the 3000 m at which the dryness of this box has faded out completely.
  EXPECT_EQ(lx3Dry(10, 24, 3100), 0);
  EXPECT_EQ(lx3Dry(10, 50, 200), 0);
  EXPECT_LE(lx3Dry(55, 30, 0), 1);
  EXPECT_EQ(lx3SnowShift(0.3, 0.5, 0, 0), -110);
  EXPECT_EQ(lx3SnowShift(0, 0.5, -10, 0), 110);
  EXPECT_EQ(lx3SnowShift(0, 0, 10, 4.4), -110);
  EXPECT_EQ(lx3SnowShift(0, 0, 10, -10), 110);
  EXPECT_NEAR(lx3Tundra(70), 1, 1e-12);
  EXPECT_GT(lx3Red(-110, 37), 0.99);
}
}  // namespace
}  // namespace ov::tile
