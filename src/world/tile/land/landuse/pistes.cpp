// Groomed ski pistes: areas filled cell by cell on an 8 m grid, lines as ribbons of
// their width, kept off roads, paving, classed ground and the tile's outside.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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
constexpr double kPsGap = 0.3;    // snow keeps this far from paving and buildings
constexpr double kPsReach = 40;   // beyond a piste's points: half the widest ribbon and more

// The plan of the building parts (every bld3_ mesh: roofs, porches, steps) and of the
// street surfaces with what stands on them (kerbs, posts) near the pistes, whatever
// their slope or height: the paved grid keeps only flat paving on the ground.
std::shared_ptr<wg3Paved> psStanding(const std::vector<wl2Node>& nodes, const lx3In& lx, double mpu) {
  double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
  for (const lx3Area& a : lx.Piste)
    for (const auto& p : a.P)
      for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], p[k] * mpu), hi[k] = std::max(hi[k], p[k] * mpu);
  auto pv = std::make_shared<wg3Paved>();
  for (const auto& nd : nodes) {
    if (!nd.mesh || (nd.mesh->Name.rfind("bld3_", 0) != 0 && nd.mesh->Name != "street3s")) continue;
    const wsMesh& m = *nd.mesh;
    for (size_t k = 0; k + 2 < m.Idx.size(); k += 3) {
      if (m.Idx[k] >= m.P.size() || m.Idx[k + 1] >= m.P.size() || m.Idx[k + 2] >= m.P.size()) continue;
      const auto &p0 = m.P[m.Idx[k]], &p1 = m.P[m.Idx[k + 1]], &p2 = m.P[m.Idx[k + 2]];
      const wg3PTri t = wg3PTriOf({p0[0], p0[2]}, {p1[0], p1[2]}, {p2[0], p2[2]});
      const double area = (t.b[0] - t.a[0]) * (t.c[1] - t.a[1]) - (t.b[1] - t.a[1]) * (t.c[0] - t.a[0]);
      if (!(std::abs(area) > 1e-6)) continue;  // an upright face: no plan of its own
      if (t.hi[0] < lo[0] - kPsReach || t.lo[0] > hi[0] + kPsReach || t.hi[1] < lo[1] - kPsReach ||
          t.lo[1] > hi[1] + kPsReach)
        continue;
      pv->add(t);
    }
  }
  pv->index(kPsGap);
  return pv;
}
}  // namespace

void lx3Build::pistes(const lx3In& lx, const std::vector<wl2Node>& built) {
  if (lx.Piste.empty()) return;
  const std::shared_ptr<wg3Paved> standing = built.empty() ? nullptr : psStanding(built, lx, mpu);
  const auto allowed = [this, &standing](double x, double z) {
    if (!(x > 0 && x < size && z > 0 && z < size)) return false;
    if (!w) return true;
    const size_t k = w->at(x, z);
    if (k < w->rd.size() && !(w->rd[k] > 0.5)) return false;
    if (k < w->mask.size() && w->mask[k] != 0) return false;
    if (standing && standing->near(x, z, kPsGap)) return false;
    return !(w->pv && w->pv->near(x, z, kPsGap));
  };
  // A box that may hold ground the allowed test refuses: a triangle over it is cut even
  // when its corners are allowed, as a walk or a porch may pass between them.
  const auto busy = [this, &standing](wg3Pt a, wg3Pt b) {
    if (!w) return false;
    if ((w->pv && w->pv->touches(kPsGap, a, b)) || (standing && standing->touches(kPsGap, a, b))) return true;
    if (w->S <= 0 || w->rd.size() < size_t(w->S) * size_t(w->S) || w->mask.size() < w->rd.size()) return false;
    for (int64_t r = w->pix(a[1]); r <= w->pix(b[1]); ++r)
      for (int64_t c = w->pix(a[0]); c <= w->pix(b[0]); ++c) {
        const size_t k = size_t(c) + size_t(r) * size_t(w->S);
        if (!(w->rd[k] > 0.5) || w->mask[k] != 0) return true;
      }
    return false;
  };
  const wg3CutOpt opt{
      [this, &standing](const wg3Tri& t) { return (w && w->pv && w->pv->hit(t)) || (standing && standing->hit(t)); },
      nullptr};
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
  // The cut hands back the whole triangle when its corners are allowed and its box is
  // clear, else the pieces that lie on allowed ground and on no paving or building.
  const auto filter = [&](const wg3Tri& t) { wg3Cut(2, allowed, busy, emit, &opt, t); };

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
