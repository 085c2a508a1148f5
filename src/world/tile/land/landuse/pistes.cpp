// Groomed ski pistes: areas filled cell by cell on an 8 m grid, lines as ribbons of
// their width, kept off roads, paving, classed ground and the tile's outside.
#include <algorithm>
#include <cmath>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/land/landuse/build_context.h"
#include "world/tile/land/landuse/crop_fields.h"
#include "world/tile/land/landuse/field_clip.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
constexpr int64_t kPsMaxDense = 10000;
}  // namespace

void lx3Build::pistes(const lx3In& lx) {
  if (lx.Piste.empty()) return;
  const auto allowed = [this](double x, double z) {
    if (!(x > 0 && x < size && z > 0 && z < size)) return false;
    if (!w) return true;
    const size_t k = w->at(x, z);
    if (k < w->rd.size() && !(w->rd[k] > 0.5)) return false;
    if (k < w->mask.size() && w->mask[k] != 0) return false;
    return !(w->pv && w->pv->near(x, z, 0.3));
  };
  const auto emit = [this](const wg3Poly& pc) {
    if (pc.size() < 3) return;
    if (!piste) piste = next ? next("lx3Piste") : std::make_shared<wsMesh>("lx3Piste", 0);
    wsMesh& m = *piste;
    const uint32_t b0 = uint32_t(m.P.size());
    for (const auto& p : pc)
      m.addVert({float(p[0]), float(g.at(p[0], p[1]) + 0.1), float(p[1])}, {0, 1, 0},
                {float(p[0] * 0.125), float(p[1] * 0.125)});
    for (uint32_t j = 1; j + 1 < pc.size(); ++j) wsTriUp(m, b0, b0 + j, b0 + j + 1);
  };
  const auto never = [](wg3Pt, wg3Pt) { return false; };
  const auto filter = [&](const wg3Tri& t) {
    if (allowed(t[0][0], t[0][1]) && allowed(t[1][0], t[1][1]) && allowed(t[2][0], t[2][1]))
      emit({t[0], t[1], t[2]});
    else
      wg3Cut(2, allowed, never, emit, nullptr, t);
  };

  for (const lx3Area& a : lx.Piste) {
    if (a.P.size() > kLx3MaxOutline) continue;
    lx3Outline o;
    for (const auto& p : a.P) o.push_back({p[0] * mpu, p[1] * mpu});
    if (a.A == 1 && a.P.size() >= 3) {
      o = lx3Open(o);
      double x0 = o[0][0], z0 = o[0][1], x1 = x0, z1 = z0;
      for (const auto& p : o)
        x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[1]), z1 = std::max(z1, p[1]);
      const double xe = std::min(size, x1), ze = std::min(size, z1);
      for (int64_t iz = w3FloorI(std::max(0.0, z0) / 8); double(iz) * 8 < ze; ++iz)
        for (int64_t ix = w3FloorI(std::max(0.0, x0) / 8); double(ix) * 8 < xe; ++ix) {
          const double cx = double(ix) * 8, cz = double(iz) * 8;
          const lx3Outline piece = lx3ClipRect(o, cx, cz, cx + 8, cz + 8);
          for (const auto& tr : lx3EarClip(piece))
            filter({{{piece[tr[0]][0], piece[tr[0]][1]}, {piece[tr[1]][0], piece[tr[1]][1]},
                     {piece[tr[2]][0], piece[tr[2]][1]}}});
        }
    } else if (a.P.size() >= 2) {
      const double wd = std::max(2.0, std::min(60.0, a.W));
      std::vector<wl2P> line(o.begin(), o.end());
      if (wl2DenseCount(line, 6) > kPsMaxDense) continue;
      const auto dense = wl2Dense(line, std::vector<double>(line.size(), 0), 6).first;
      for (size_t i = 0; i + 1 < dense.size(); ++i) {
        const wl2P &p = dense[i], &q = dense[i + 1];
        const double L = std::hypot(q[0] - p[0], q[1] - p[1]);
        if (!(L >= 1e-6)) continue;
        const double ox = -(q[1] - p[1]) / L * wd / 2, oz = (q[0] - p[0]) / L * wd / 2;
        filter({{{p[0] - ox, p[1] - oz}, {p[0] + ox, p[1] + oz}, {q[0] + ox, q[1] + oz}}});
        filter({{{p[0] - ox, p[1] - oz}, {q[0] + ox, q[1] + oz}, {q[0] - ox, q[1] - oz}}});
      }
    }
  }
  if (piste) counts["piste"] = int64_t(piste->Idx.size() / 3);
}

}  // namespace ov::tile
