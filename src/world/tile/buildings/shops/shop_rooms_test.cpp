// Furniture styles of shop rooms.
#include "world/tile/buildings/shops/shop_rooms.h"

#include <gtest/gtest.h>
namespace ov::tile {
namespace {

TEST(W3ShopRooms, StyleByKindTextAndChance) {
  struct Case {
    const char *kind, *text;
    double r;
    int64_t style;
  } cases[] = {
      {"", "", 0.3, 1},  // frac(7.3 · 0.3) = 0.19
      {"", "", 0.1, 0},  // frac(0.73) = 0.73
      {"", "", 0.5, 7},        {"", "", 0.75, 10},          {"", "", 0.9, 5},
      {"shop", "TOOLBOX", 0, 4}, {"shop", "BOOKS SHOES", 0, 3}, {"shop", "NOTEBOOKS", 0, 0},
      {"shop", "tools", 0, 0}, {"bar", "BOOKS", 0, 6},        {"Shop", "BOOKS", 0, 0},
      {"grocery", "", 0, 1},   {"bank", "", 0.99, 9},        {"service", "", 0, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(w3FxOf(c.kind, c.text, c.r), c.style) << c.kind << "/" << c.text << "/" << c.r;
}

}  // namespace
}  // namespace ov::tile
