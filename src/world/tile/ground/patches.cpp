// Wear patches under trees and at lawn marks, and worn strips along roads and paths.
#include <algorithm>
#include <cmath>
#include <map>

#include "world/tile/kit/gen2_prims.h"
#include "base/error.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/cover.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
constexpr size_t kMaxWearPatches = 4000;
constexpr double kPatchPi = 3.14159265358979323846;

double wearPatchHash(uint32_t v) {
  uint32_t h = (v * 0x8DA6B343u) ^ 0xAAF03744u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return double(h >> 8) / 16777216.0;
}

using PatchVMap = std::map<std::pair<int64_t, int64_t>, uint32_t>;

// Writes the pieces of one patch or of a road's strips at the given lift over the terrain.
// The pieces are kept until all are cut: the cutter splits a triangle further than the
// one beside it, and an edge is split where a corner of a piece beside it lies inside it.
struct PatchWriter {
  const wg3Ground& wg;
  const wtGround& g;
  double lift;
  double H;
  wsMesh& m;
  PatchVMap& map;
  std::vector<wg3Poly>& pieces;
  // How far off the paving a corner is laid on its edge (wg3OnPaving).
  double reach = kWg3OntoPaving;
  void operator()(const wg3Poly& poly) const { pieces.push_back(poly); }
  void write() const {
    wg3Corners corners(4);
    for (const auto& poly : pieces)
      for (const auto& p : poly) corners.add(p);
    corners.finish();
    const auto vertex = [&](wg3Pt at) {
      const std::pair<int64_t, int64_t> key{w3RoundI(1024 * at[0]), w3RoundI(1024 * at[1])};
      auto it = map.find(key);
      if (it == map.end()) {
        // A corner the cut left short of the paving goes onto its edge: no hairline of
        // what lies below shows between them.
        const wg3Pt p = wg3OnPaving(wg.pv.get(), at, reach);
        const double y0 = g.at(p[0], p[1]) + lift;
        const double y = y0 + wg3Lift(wg.berm.get(), p[0], p[1], y0);
        it = map.emplace(key, uint32_t(m.addVert({float(p[0]), float(y), float(p[1])}, {0, 1, 0},
                                                  {float(wg.repeatX(p[0], H)), float(wg.repeatZ(p[1], H))})))
                 .first;
      }
      return it->second;
    };
    // Twice the signed area of the triangle a, b, c in plan.
    const auto turn = [](double ax, double az, double bx, double bz, double cx, double cz) {
      return (cz - az) * (bx - ax) - (cx - ax) * (bz - az);
    };
    const auto triangle = [&](wg3Pt a, wg3Pt b, wg3Pt c) {
      const uint32_t ia = vertex(a), ib = vertex(b), ic = vertex(c);
      // A sliver whose corners went onto the paving may have folded over: the pieces
      // beside it cover its ground, and turned up it would lie on them.
      const auto &pa = m.P[ia], &pb = m.P[ib], &pc = m.P[ic];
      const double was = turn(a[0], a[1], b[0], b[1], c[0], c[1]);
      const double now = turn(pa[0], pa[2], pb[0], pb[2], pc[0], pc[2]);
      if (std::abs(was) >= 0.00002 && now * was < 0) return;
      wsTriUp(m, ia, ib, ic);
    };
    for (const auto& poly : pieces)
      for (size_t k = 1; k + 1 < poly.size(); ++k) corners.split(poly[0], poly[k], poly[k + 1], triangle);
    pieces.clear();
  }
};
}  // namespace

void wg3Patches(const wtTileIn& t, const wg3Ground& wg, const wtGround& g, const NewMeshFn& newMesh, wl2Out& out,
                wg3Slots& cover, double mpu) {
  if (wg.S <= 0) return;
  for (int c : {4, 5})
    if (!cover[size_t(c)]) cover[size_t(c)] = newMesh(wg3Class(c).mesh);
  const double E = wg.size;
  const auto pixel = [&](double x, double z) { return wg.at(x, z); };
  const auto busyFn = [&](wg3Pt a, wg3Pt b) { return coverBusy(wg, a, b); };
  const wg3CutOpt opt{[&](const wg3Tri& tr) { return coverHit(wg, tr); },
                      [&](double x, double z) { return pavedOK(wg, x, z); }};
  const auto nearPaved = [&](double x, double z) { return wg.pv && wg.pv->near(x, z, 0.02); };

  struct Patch {
    double x, z, size;
  };
  // A patch that keeps its place: its mesh and its cut into a mesh of its own.
  struct Placed {
    wsMesh* into;
    int cls;
    double x, z, c, seed;
    wsMesh part;
  };
  std::vector<Patch> list;
  std::vector<Placed> placed;
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> grid;
  // Places a patch where it keeps off those placed before; the cuts come once all are placed.
  const wg3PatchFn patch = [&](wsMesh& m, int cls, double x, double z, double c, double seed) {
    if (list.size() >= kMaxWearPatches || !(c >= 0.6) || !(x >= c) || !(z >= c) || !(x <= E - c) || !(z <= E - c)) return;
    const size_t k = pixel(x, z);
    if (!(wg.rd[k] > 0.6) || wg.mask[k] != 0) return;
    const int64_t cx = w3FloorI(x / 16), cz = w3FloorI(z / 16);
    for (int64_t i = cx - 1; i <= cx + 1; ++i)
      for (int64_t j = cz - 1; j <= cz + 1; ++j) {
        auto it = grid.find({i, j});
        if (it == grid.end()) continue;
        for (size_t p : it->second)
          if (std::hypot(list[p].x - x, list[p].z - z) < list[p].size + c + 0.2) return;
      }
    const int under = wg.cls[k];
    if (under == 0 || under == 4 || under >= 7) return;
    grid[{cx, cz}].push_back(list.size());
    list.push_back({x, z, c});
    placed.push_back({&m, cls, x, z, c, seed, {}});
  };
  const auto cutPatch = [&](Placed& pl) {
    const double x = pl.x, z = pl.z, c = pl.c, seed = pl.seed;
    wg3Pt I[14], O[14];
    for (int q = 0; q < 14; ++q) {
      const double a = double(q) / 14 * 2 * kPatchPi;
      const double hq = wearPatchHash(uint32_t(int64_t(q) + w3TruncI(1000 * seed)));
      I[q] = {x + std::cos(a) * c / 2, z + std::sin(a) * c / 2};
      O[q] = {x + std::cos(a) * c * (0.78 + 0.44 * hq), z + std::sin(a) * c * (0.78 + 0.44 * hq)};
    }
    const auto okP = [&](double px, double pz) {
      if (!(px > 0 && px < E && pz > 0 && pz < E)) return false;
      const size_t kk = pixel(px, pz);
      return wg.rd[kk] > 0.35 && wg.mask[kk] == 0 && !nearPaved(px, pz);
    };
    PatchVMap map;
    std::vector<wg3Poly> pieces;
    const PatchWriter w{wg, g, 0.062, wg3Class(pl.cls).repeat, pl.part, map, pieces};
    for (int q = 0; q < 14; ++q) {
      const int nq = (q + 1) % 14;
      const wg3Tri tris[3] = {{wg3Pt{x, z}, I[q], I[nq]}, {I[q], O[q], O[nq]}, {I[q], O[nq], I[nq]}};
      for (const auto& tr : tris) wg3Cut(0, okP, busyFn, w, &opt, tr);
    }
    w.write();
  };

  for (const auto& tr : t.Trees) {
    if (tr.size() < 3) continue;
    const double r = std::clamp(0.35 * tr[2], 1.5, 7.0);
    patch(*cover[4], 4, tr[0] * mpu, tr[1] * mpu, 0.8 * r, tr[0] + 0.37 * tr[1]);
  }
  const auto& lawn = wg3LawnPatchesHook();
  if (!lawn) throw Error("tile build: the ground's lawn-patch hook is not filled (wtInstallStages)");
  lawn(out, cover, patch);
  // Patches and strips are cut side by side, each into a mesh of its own, and then appended
  // to their cover meshes in the order of a walk on one thread: no two share a vertex, so
  // the meshes get that walk's vertices and triangles.
  m3Par(0, int64_t(placed.size()), [&](int64_t i) { cutPatch(placed[size_t(i)]); });
  for (const Placed& pl : placed) wsAppend(*pl.into, pl.part);

  // Road strips.
  const auto okS = [&](double px, double pz) {
    if (!(px > 0 && px < E && pz > 0 && pz < E)) return false;
    return wg.mask[pixel(px, pz)] == 0 && !nearPaved(px, pz);
  };
  const auto busyS = [&](wg3Pt a, wg3Pt b) { return wg.pv && wg.pv->touches(0.02, a, b); };
  // A road's strips: their class, whether they cut a triangle (the walk makes the class's
  // mesh there) and their cut.
  struct Strips {
    int cls = 0;
    bool cut = false;
    wsMesh part;
  };
  std::vector<Strips> strips(t.Roads.size());
  m3Par(0, int64_t(t.Roads.size()), [&](int64_t ri) {
    const auto& r = t.Roads[size_t(ri)];
    Strips& st = strips[size_t(ri)];
    if (r.Pts.size() < 2 || !(r.Width > 0) || r.Width > 60 || r.Bridge == 1 || r.Layer != 0) return;
    int cls;
    double b, s;
    if (wg3PathKind(r.Kind)) {
      cls = 5, b = 0.35, s = 0.6;
    } else {
      if (r.Sidewalk != 0 || r.Kind == "motorway" || r.Kind == "trunk" || r.Kind == "motorway_link") return;
      if (r.Surface.empty() || r.Surface == "asphalt") {
        cls = 6;
        if (r.Town == 1)
          b = 0.25, s = 0.45;
        else
          b = 0.45, s = 0.75;
      } else {
        cls = 4, b = 0.35, s = 0.6;
      }
    }
    std::vector<wl2P> pts;
    for (const auto& p : r.Pts) pts.push_back({p[0] * mpu, p[1] * mpu});
    const auto dense = wl2Dense(pts, std::vector<double>(pts.size(), 0.0), 1.5).first;
    const double w = r.Width / 2;
    PatchVMap map;
    std::vector<wg3Poly> pieces;
    // The strips start 3 cm beside the road's width, so their inner corners are laid on
    // the road's edge from up to 5 cm off it.
    const PatchWriter wr{wg, g, 0.05, wg3Class(cls).repeat, st.part, map, pieces, wg3PavedCells::kReach};
    for (int side : {-1, 1}) {
      bool prevOK = false;
      wg3Pt prevIn{}, prevO{};
      for (size_t k = 0; k < dense.size(); ++k) {
        double Tx = 0, Tz = 0;
        if (k >= 1) Tx += dense[k][0] - dense[k - 1][0], Tz += dense[k][1] - dense[k - 1][1];
        if (k + 1 < dense.size()) Tx += dense[k + 1][0] - dense[k][0], Tz += dense[k + 1][1] - dense[k][1];
        const double L = std::hypot(Tx, Tz);
        if (!(L > 0)) {
          prevOK = false;
          continue;
        }
        const auto& p = dense[k];
        const double q = m3F(2, 3201, side * p[0] + double(t.X) * E, double(t.Y) * E + p[1], 16777216, 16777216, 4);
        const double o = b + s * q;
        const double Nx = -Tz / L * side, Nz = Tx / L * side;
        const wg3Pt O{p[0] + Nx * (o + w), p[1] + Nz * (o + w)};
        bool acc = false;
        if (O[0] > 0 && O[0] < E && O[1] > 0 && O[1] < E) {
          const size_t kk = pixel(O[0], O[1]);
          const int c0 = wg.cls[kk];
          acc = wg.rd[kk] > o - 0.1 && wg.mask[kk] == 0 && c0 != 0 && c0 < 7;
          if (!acc && cls == 6) acc = wg.rd[kk] > 0.5 * o - 0.25 && wg.mask[kk] == 0;
        }
        if (!acc) {
          prevOK = false;
          continue;
        }
        const wg3Pt In{p[0] + Nx * (0.03 + w), p[1] + Nz * (0.03 + w)};
        if (prevOK) {
          st.cls = cls, st.cut = true;
          wg3Cut(0, okS, busyS, wr, &opt, {prevIn, prevO, O});
          wg3Cut(0, okS, busyS, wr, &opt, {prevIn, O, In});
        }
        prevIn = In, prevO = O, prevOK = true;
      }
    }
    wr.write();
  });
  for (const Strips& st : strips) {
    if (!st.cut) continue;
    auto& m = cover[size_t(st.cls)];
    if (!m) m = newMesh(wg3Class(st.cls).mesh);
    wsAppend(*m, st.part);
  }
  wg3CloseLayerSeams(cover, g.cell);
}

std::function<void(wl2Out&, wg3Slots&, const wg3PatchFn&)>& wg3LawnPatchesHook() {
  static std::function<void(wl2Out&, wg3Slots&, const wg3PatchFn&)> hook;
  return hook;
}

}  // namespace ov::tile
