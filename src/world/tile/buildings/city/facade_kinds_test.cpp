#include "world/tile/buildings/city/facade_kinds.h"

#include <gtest/gtest.h>

namespace ov::tile {
namespace {
TEST(CityFacadeKinds, SheetsBandsAndRows) {
  struct Case {
    int64_t kind;
    const char* sheet;
    int64_t band, row0, rows;
  } cases[] = {{0, "bld3_cityA", 0, 0, 1024},      {3, "bld3_cityA", 3, 3072, 1024}, {4, "bld3_cityB", 0, 0, 1024},
               {7, "bld3_cityB", 3, 3072, 1024},   {8, "bld3_cityG", 0, 0, 512},     {15, "bld3_cityG", 7, 3584, 512},
               {16, "bld3_cityC", 0, 0, 1024},     {19, "bld3_cityC", 3, 3072, 1024}};
  for (auto& c : cases) {
    EXPECT_EQ(ctSheetName(ctSheetOf(c.kind)), c.sheet) << c.kind;
    EXPECT_EQ(ctBandOf(c.kind), c.band) << c.kind;
    EXPECT_EQ(ctBandRow0(c.kind), c.row0) << c.kind;
    EXPECT_EQ(ctBandRows(c.kind), c.rows) << c.kind;
  }
  // Every upper band's four floors and every ground band's one floor fit its band with 16
  // rows to spare at either end.
  for (int64_t k = 0; k < kCtKinds; ++k)
    EXPECT_EQ(ctFloorRows(k) * ctFloorsPerBand(k) + 32, ctBandRows(k)) << k;
}

TEST(CityFacadeKinds, FloorLines) {
  struct Case {
    int64_t kind;
    double x;
    float v;
  } cases[] = {{9, 0, 1008.f / 4096}, {9, 1, 528.f / 4096}, {16, 4, 16.f / 4096},  {16, 0, 1008.f / 4096},
               {3, 4, 3088.f / 4096}, {3, 0, 4080.f / 4096}, {15, 1, 3600.f / 4096}, {15, 0, 4080.f / 4096}};
  for (auto& c : cases) EXPECT_FLOAT_EQ(ctV(c.kind, c.x), c.v) << c.kind << " " << c.x;
}

TEST(CityFacadeKinds, ColourMatch) {
  const std::vector<int64_t> masonry{4, 5, 6, 7};
  struct Case {
    const char* colour;
    std::vector<int64_t> candidates;
    int64_t kind;
  } cases[] = {
      {"#8c3c2e", masonry, 5},
      {"#8C3C2E", masonry, 5},
      {"8c3c2e", masonry, -1},    // no "#"
      {"#8c3c2", masonry, -1},    // five digits
      {"#8c3c2e0", masonry, -1},  // seven digits
      {"#", masonry, -1},
      {"#8c3c2e", {}, -1},
      {"#zzzzzz", {0, 1, 2}, 1},     // reads as black: nearest is kind 1 (42, 50, 56)
      {"#8c3c2e", {11, 5}, 11},      // equal bases: the earlier candidate
      {"#b8ae98", {4, 7}, 4},
  };
  for (auto& c : cases) EXPECT_EQ(ctNear(c.colour, c.candidates), c.kind) << c.colour;
  EXPECT_EQ(ctNear(std::string(1 << 20, '#'), masonry), -1);
}

TEST(CityFacadeKinds, TableRows) {
  // Windows stay inside their bay and above the plain strip of upper kinds.
  for (int64_t k = 0; k < kCtKinds; ++k) {
    const auto& K = ctKindOf(k);
    EXPECT_EQ(K.ground, k >= 8 && k <= 15) << k;
    for (auto& w : K.wins) {
      EXPECT_LT(w.x0, w.x1);
      EXPECT_LE(w.x1, K.bay) << k;
      EXPECT_LE(w.y1, K.fh) << k;
    }
  }
  EXPECT_EQ(ctKindOf(-3).fh, ctKindOf(0).fh);
  EXPECT_EQ(ctKindOf(99).fh, ctKindOf(19).fh);
}
}  // namespace
}  // namespace ov::tile
