// Furnished shop rooms behind storefront windows: the room builder in room
// coordinates (x along the wall from the room's start, y up from the floor, z
// back from the glass), its surfaces, lit quads and furniture, all under a
// triangle budget per room.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "world/tile/buildings/building_ctx.h"
namespace ov::tile {

// The room's budget in triangles: the full one at tier 0, the lower one above
// it.
inline constexpr int64_t kShopRoomCap = 560, kShopRoomCapFine = 320;

struct w3SI {
  std::shared_ptr<wsMesh> m,
      lm;  // the room mesh, the shop's lit mesh (none: dark)
  w3F f;
  double a0 = 0, y0 = 0, o = 0, W = 0, H = 0, D = 0;
  int64_t start = 0, cap = kShopRoomCap;
  std::function<double(int64_t)> h;
  int64_t lights = 0, fix0 = -1;

  int64_t tris() const;
  // Whether n more triangles stay inside the budget.
  bool fits(int64_t n) const { return tris() + n <= cap; }
  // Once the shell stands every piece counts against the budget, so that pieces
  // the styles add without a fixture's own check cannot overrun it either.
  bool inBudget(int64_t n) const { return fix0 < 0 || fits(n); }
  w3V3 at(double x, double y, double z) const { return f.at(a0 + x, y0 + y, o - z); }

  void box(const w3Cell& c, int64_t faces, double x0, double x1, double y0, double y1, double z0, double z1);
  void front(const w3Cell& c, double x0, double x1, double y0, double y1, double z, double tile);
  void side(const w3Cell& c, double x, double y0, double y1, double z0, double z1, double sign, double tile);
  void level(wsMesh& mesh, bool up, const w3Cell& c, double x0, double x1, double z0, double z1, double y, double tile);
  void litDown(int64_t k, double x0, double x1, double z0, double z1, double y);
  void litFront(int64_t k, double x0, double x1, double y0, double y1, double z);

  void counter(const w3Cell& c, double x0, double x1, double z0, double z1, double till);
  void panels(int64_t nx, int64_t nz, double z0, double z1);
  void pendants(int64_t count, double x0, double x1, double z, double drop);
  void wallShelf(const w3Cell& face, const w3Cell& end, double x, double z0, double z1, double height, double sign);
  void gondola(const w3Cell& face, const w3Cell& end, double x, double width, double z0, double z1, double height);
  void table(const w3Cell& top, const w3Cell& leg, double x, double z, double width, double depth, double height);
  void chair(const w3Cell& c, double x, double z, double back);
  void stool(double x, double z, double height);
};

// The back picture 0..3 of a shop room by its kind, or by r for other kinds.
int64_t w3ShopBackOf(std::string_view kind, double r);

// The shell and furniture of one shop room of the given style between a0 and a1
// along the frame, floor y0 and ceiling y1, the window plane at offset face and
// the back wall depth behind it; fine (a tier above 0) only lowers the budget.
// The lit quads go to lm, none when the shop stays dark.
w3SI shopFixtures(const std::shared_ptr<wsMesh>& m, const std::shared_ptr<wsMesh>& lm, int64_t style,
                  const std::function<double(int64_t)>& rnd, bool fine, const w3F& f, double a0, double a1, double y0,
                  double y1, double face, double depth);

}  // namespace ov::tile
