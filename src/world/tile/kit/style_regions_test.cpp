/*
 * Checks the region lookup, its tile versions and both facade tables, mostly at their limits.
 * tileAt builds tiles from known places, so the tile checks also run through lx3LonLat on the way
 * back to degrees.
 */
#include "world/tile/kit/style_regions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "world/tile/kit/lonlat.h"
#include "world/tile/kit/tile_input.h"

namespace ov::tile {
namespace {

TEST(W3Region, PlacesAndBounds) {
  // The later rows sit on or near limits: latitude 46 already counts as north, the corner (146,
  // 30) is inside its box, and 40.01 is just past the eastern edge.
  struct Case {
    double lon, lat;
    const char* want;
  } cases[] = {{139.7, 35.7, "jp"}, {2.35, 48.86, "paris"}, {12.5, 41.9, "eus"}, {13.4, 52.5, "eun"},
               {-74.0, 40.7, "us"}, {100, 10, "us"},         {10, 46, "eun"},     {40, 50, "eun"},
               {146, 30, "jp"},     {40.01, 50, "us"}};
  for (const auto& c : cases) EXPECT_EQ(w3Region(c.lon, c.lat), c.want) << c.lon << "," << c.lat;
}

wtTileIn tileAt(double lon, double lat, int64_t z) {
  // The tile whose centre lies nearest the point, at zoom z (inverse Web Mercator).
  wtTileIn t;
  t.Z = z;
  t.Units = 256;
  double n = std::ldexp(1.0, int(z));
  t.X = int64_t(std::floor((lon + 180) / 360 * n));
  double lr = lat * M_PI / 180;
  // Rows count from the north: a positive latitude makes the asinh term positive and so Y smaller
  // than n / 2.
  t.Y = int64_t(std::floor((1 - std::asinh(std::tan(lr)) / M_PI) / 2 * n));
  return t;
}

TEST(W3Region, TilesAndSunBelt) {
  auto miami = tileAt(-80.2, 25.8, 15);
  EXPECT_EQ(w3RegionOf(&miami, 1), "us");
  EXPECT_TRUE(w3SunOf(&miami, 1));
  auto paris = tileAt(2.35, 48.86, 15);
  EXPECT_EQ(w3RegionOf(&paris, 1), "paris");
  EXPECT_FALSE(w3SunOf(&paris, 1));
  // X and Y stay as they were, so the sun belt is lost through Z alone.
  auto zero = miami;
  zero.Z = 0;
  EXPECT_EQ(w3RegionOf(&zero, 1), "us");
  EXPECT_FALSE(w3SunOf(&zero, 1));
  EXPECT_EQ(w3RegionOf(nullptr, 1), "us");
  auto [lon, lat] = lx3LonLat(miami, 1, 128, 128);
  // At zoom 15 a tile spans 360 / 32768, about 0.011 degrees of longitude, so its centre is at
  // most about 0.0055 from the point.
  EXPECT_NEAR(lon, -80.2, 0.01);
  EXPECT_NEAR(lat, 25.8, 0.01);
  EXPECT_TRUE(w3SunBelt(-80.2, 25.8));
  EXPECT_FALSE(w3SunBelt(-74, 40.7));
}

TEST(CtFacade, SunAndRegionTables) {
  for (int64_t k : {0, 1, 2}) EXPECT_EQ(ctSunUp(k, 20, true, 90, 0.5), k);
  EXPECT_EQ(ctSunUp(7, 2, true, 5, 0), 3);
  // Six floors, or a height of 20 in the next check, is enough alone to pick the tall table, whose
  // first entry is 18.
  EXPECT_EQ(ctSunUp(7, 6, false, 5, 0), 18);
  EXPECT_EQ(ctSunUp(7, 2, false, 20, 0), 18);
  EXPECT_EQ(ctSunUp(7, 2, false, 5, 0), 4);
  EXPECT_EQ(ctSunUp(7, 2, false, 5, 0.45), 3);  // t = 4.5: past the first weight 4
  EXPECT_EQ(ctSunUp(7, 2, false, 5, 1), 6);     // r = 1 takes the last entry
  for (const char* reg : {"jp", "eun", "eus", "paris", "us"}) {
    EXPECT_EQ(ctRegionUp(reg, 16, false, 10, 0.1), -1) << reg;
    EXPECT_EQ(ctRegionUp(reg, 3, true, 55, 0.1), -1) << reg;
  }
  EXPECT_EQ(ctRegionUp("jp", 3, true, 10, 0.8), 18);
  EXPECT_EQ(ctRegionUp("jp", 3, false, 10, 0.9), 19);
  EXPECT_EQ(ctRegionUp("jp", 3, false, 10, 0.95), -1);
  EXPECT_EQ(ctRegionUp("eun", 3, false, 10, 0.5), 5);
  EXPECT_EQ(ctRegionUp("eus", 3, false, 10, 0.8), 4);
  EXPECT_EQ(ctRegionUp("paris", 10, false, 10, 0.8), 17);
  EXPECT_EQ(ctRegionUp("paris", 11, false, 10, 0.1), -1);
  EXPECT_EQ(ctRegionUp("us", 3, false, 10, 0.1), -1);
}

}  // namespace
}  // namespace ov::tile
