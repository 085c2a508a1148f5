// The decoration notes of a tile: what the building generators leave for the
// decoration stage (areas to keep free, porch decks, storefronts, front walls and the
// placed game models), kept in the tile extras record.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "world/tile/buildings/building_ops.h"
#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {

// An area in front of a wall: a0..a1 along it, o0..o1 out from it.
struct wd3Rect {
  w3F f;
  double a0 = 0, a1 = 0, o0 = 0, o1 = 0;
  int64_t bi = 0;
};
// A storefront: its span along the wall and the door's centre (−1 without a door).
struct wd3Shop {
  int64_t bi = 0;
  w3F f;
  double s0 = 0, s1 = 0, door = -1;
};

// Caps of the lists; later records are dropped.
inline constexpr size_t kWd3MaxKeep = 20000, kWd3MaxDeck = 5000, kWd3MaxShops = 5000;

struct wd3Notes {
  std::vector<wd3Rect> keep, deck;
  std::vector<wd3Shop> shops;
  std::map<int64_t, int64_t> front;     // building → front wall
  std::map<int64_t, gbFit> gb;          // building → placed game model
  int64_t cur = 0;                      // the building being built
};

struct wu3Tile;
// The tile's notes, made empty on first use.
wd3Notes& wdN(wu3Tile& ex);
// Notes a placed game model for the decoration, so it keeps clear of it.
void wd3NoteGB(const wtTileIn& t, wl2Out& out, int64_t bi, const gbModel& m, double x, double z, double yaw,
               double scale);

}  // namespace ov::tile
