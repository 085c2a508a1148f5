// The entry of every detail-3 building: its working record and build context, the
// wall-sheet quarter, the generator for its kind and the steeple of small churches.
#include <algorithm>

#include "base/error.h"
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/building_ops.h"
#include "world/tile/kit/building_limits.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/kit/night.h"
namespace ov::tile {

namespace {
// The quarter suffix "0".."3" of the wall sheets by the footprint's mean position.
std::string wallQuarter(const wl3In& in) {
  if (!(in.half > 0) || in.poly.empty()) return "0";
  double mx = 0, mz = 0;
  const double n = double(in.poly.size());
  for (const auto& p : in.poly) mx += p[0] / n, mz += p[1] / n;
  return std::string(1, char('0' + (mx >= in.half ? 1 : 0) + (mz >= in.half && in.tier < 3 ? 2 : 0)));
}
}  // namespace

void w3Build(w3Ctx& c, w3B& b) {
  const wl3In& in = b.in;
  const bool house = w3IsHouse(in.kind);
  if (in.city && house && in.levels <= 2 && in.tier >= 4) c.cityHouse(b);
  else if (in.city && (!house || in.levels > 2)) c.cityBuilding(b);
  else if (in.levels >= 7) c.tower(b);
  else if (house && in.levels <= 2) c.house(b);
  else c.block(b, w3IsShopKind(in.kind) || !in.shopN.empty());
  if ((in.kind == "church" || in.kind == "chapel" || in.kind == "cathedral") && !in.city && in.levels <= 3 && in.rh <= 0.5)
    c.steeple(b);
}

void wl3Building(const wl2GetFn& get, wtGround& grid, wl3In& in) {
  // Bounded work: the framework's storey cap holds for every caller.
  if (in.poly.size() < 3 || in.levels > kWl2MaxStoreys) return;
  // The meshes this building touched: their vertex count bounds the tile.
  std::vector<std::shared_ptr<wsMesh>> used;
  w3Ctx c;
  c.get = [&get, &used](const std::string& n, const std::string& t, const std::string& s, bool st, bool sh, int64_t cl) {
    auto m = get(n, t, s, st, sh, cl);
    if (m && std::find(used.begin(), used.end(), m) == used.end()) used.push_back(m);
    return m;
  };
  c.g = &grid;
  c.tier = in.tier;
  c.ex = in.ex;
  c.home = in.home;
  c.q = wallQuarter(in);
  w3B b = w3MakeB(in);
  // A negative front wall is wall 0 (as is one past the last wall, which the framework never passes).
  if (b.in.doorWall < 0 || b.in.doorWall >= b.n) b.in.doorWall = 0;
  if (c.ex) {
    if (!c.ex->wd) c.ex->wd = std::make_shared<wd3Notes>();
    c.ex->wd->cur = in.bi;
  }
  w3Build(c, b);
  size_t verts = 0;
  for (const auto& m : used) verts += m->P.size();
  if (verts > kWl2MaxTileVerts) throw Error("tile too large");
}

}  // namespace ov::tile
