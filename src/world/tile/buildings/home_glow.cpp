// The glow of the player's home inside a tile build: which building is the home, and the
// warm quads on its windows and beside its door in "homeLit".
#include <cmath>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/building_ops.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
constexpr w3UV kHomeLitUV{2.09375f, 0.5f};
std::shared_ptr<wsMesh> homeLitMesh(const wl2GetFn& get) {
  return get("homeLit", "lamp_lit.dds", "0.1 1 0", false, false, 1500);
}
void homeQuad(wsMesh& m, const w3F& f, double a0, double a1, double y0, double y1, double off) {
  w3Quad(m, {f.at(a0, y0, off), f.at(a1, y0, off), f.at(a1, y1, off), f.at(a0, y1, off)},
         {kHomeLitUV, kHomeLitUV, kHomeLitUV, kHomeLitUV}, {f.nx, 0, f.nz});
}
}  // namespace

int64_t wu3HomeBI(const wtTileIn& t, double mpu) {
  if (t.HomeAt.size() != 2) return -1;
  const double hx = t.HomeAt[0], hz = t.HomeAt[1];
  int64_t best = -1;
  double bestD = 20;
  for (size_t k = 0; k < t.Bld.size(); k++) {
    const auto& pts = t.Bld[k].Pts;
    if (pts.size() <= 2) continue;
    std::vector<w3V2> ring;
    double cx = 0, cz = 0;
    for (const auto& p : pts) {
      ring.push_back({p[0] * mpu, p[1] * mpu});
      cx += p[0] * mpu, cz += p[1] * mpu;
    }
    if (w3Inside(ring, hx, hz)) return int64_t(k);
    cx /= double(pts.size()), cz /= double(pts.size());
    const double d = std::hypot(cx - hx, cz - hz);
    if (d < bestD) bestD = d, best = int64_t(k);
  }
  return best;
}

void w3Ctx::homePane(const w3F& f, double a0, double a1, double y0, double y1, double off) {
  if (!home) return;
  auto m = homeLitMesh(get);
  // A bound on the glow of one home, whatever its size.
  if (m->P.size() > 60000) return;
  homeQuad(*m, f, a0, a1, y0, y1, off);
}

void w3Ctx::homePorch(const w3F& f, double a, double y, w3V3 p) {
  if (!home || !ex || ex->home.has) return;
  ex->home.porch = p, ex->home.has = true;
  homeQuad(*homeLitMesh(get), f, a - 0.07, a + 0.07, y - 0.13, y + 0.13, 0.175);
}

}  // namespace ov::tile
