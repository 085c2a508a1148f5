// Movable bridges: the road triangles over each span are cut out into leaf meshes the
// mod can raise or swing, a tender house stands at the start, and the span, its gates
// and stopping points are told to the mod.
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/water/life.h"
#include "world/tile/kit/polyline.h"
#include "world/tile/kit/seg_index.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

namespace {
constexpr size_t kMaxMovePoints = 100000;  // longer move lines are skipped like undrawable ones

bool wa3DrawSource(const std::string& name) {
  return name.rfind("roads_", 0) == 0 || name.rfind("bridges", 0) == 0 || name == "roadMarks" ||
         name == "guardrails" || name == "street3p";
}

// One move line in tile metres with its cumulative lengths and a nearest-segment query.
struct wa3MoveLine {
  wtPts p;
  std::vector<double> c;
  std::shared_ptr<const wl3SegIndex> ix;
  double L() const { return c.back(); }
  wl3Seg nearest(const wtPt& q) const { return ix ? ix->nearest(p, q) : wl3DistSeg(p, q); }
  // Point and unit direction at distance d along the line.
  std::pair<wtPt, wtPt> at(double d) const {
    size_t i = c.size() - 1;
    for (size_t k = 1; k < c.size(); ++k)
      if (c[k] >= d) {
        i = k;
        break;
      }
    const double t = clampF((d - c[i - 1]) / std::max(1e-9, c[i] - c[i - 1]), 0, 1);
    const double dx = p[i][0] - p[i - 1][0], dz = p[i][1] - p[i - 1][1];
    const double len = std::max(1e-9, std::hypot(dx, dz));
    return {{p[i - 1][0] + t * dx, p[i - 1][1] + t * dz}, {dx / len, dz / len}};
  }
};

// Where one source mesh's triangles go: a target mesh with its own vertex numbers.
struct wa3CutTarget {
  std::shared_ptr<wsMesh> m;
  std::vector<int64_t> map;
  void add(const wsMesh& src, uint32_t v) {
    if (map.empty()) map.assign(src.P.size(), -1);
    if (map[v] < 0) {
      const std::array<float, 3> n = v < src.N.size() ? src.N[v] : std::array<float, 3>{0, 1, 0};
      const std::array<float, 2> uv = v < src.UV.size() ? src.UV[v] : std::array<float, 2>{0, 0};
      map[v] = m->addVert(src.P[v], n, uv);
    }
    m->Idx.push_back(uint32_t(map[v]));
  }
};

bool wa3RoadSurface(const std::string& name) { return name.rfind("roads_", 0) == 0; }

struct wa3SpanCut {
  double s = 0, e = 0, hw = 0;
  int n = 1;
  std::vector<std::shared_ptr<wsMesh>> leaves;  // every leaf mesh of this line
  std::vector<std::shared_ptr<wsMesh>> road;    // the leaves cut from road surfaces
  // The leaf's height at (x, z): that of the nearest vertex in the ground plane (the first
  // on a tie) of the road surface the leaf carries, so that girders and rails under or
  // beside the deck do not tilt the hinge the mod turns the leaf on. A leaf without road
  // surface (a deck drawn by the bridge meshes alone) takes its nearest vertex of any kind.
  double height(double x, double z) const {
    double best = INFINITY, y = 0;
    const auto nearest = [&](const std::vector<std::shared_ptr<wsMesh>>& of) {
      for (const auto& m : of)
        for (const auto& q : m->P) {
          const double d = std::hypot(double(q[0]) - x, double(q[2]) - z);
          if (d < best) best = d, y = double(q[1]);
        }
    };
    nearest(road);
    if (best == INFINITY) nearest(leaves);
    return y;
  }
};

// Cuts every source node's triangles over the span into leaf nodes appended after all nodes.
void wa3CutSpan(wl2Out& out, const NewMeshFn& newMesh, const wa3MoveLine& ln, int64_t id, wa3SpanCut& cut) {
  const size_t m = ln.p.size();
  std::vector<wl2Node> added;
  for (auto& node : out.nodes) {
    if (!node.mesh || !wa3DrawSource(node.mesh->Name)) continue;
    wsMesh& src = *node.mesh;
    wa3CutTarget leaf[2];
    wa3CutTarget stay;
    stay.m = std::make_shared<wsMesh>();
    bool moved = false;
    for (size_t k = 0; k + 2 < src.Idx.size(); k += 3) {
      const uint32_t v[3] = {src.Idx[k], src.Idx[k + 1], src.Idx[k + 2]};
      if (v[0] >= src.P.size() || v[1] >= src.P.size() || v[2] >= src.P.size()) continue;
      const double cx = (double(src.P[v[0]][0]) + double(src.P[v[1]][0]) + double(src.P[v[2]][0])) / 3;
      const double cz = (double(src.P[v[0]][2]) + double(src.P[v[1]][2]) + double(src.P[v[2]][2])) / 3;
      const wl3Seg q = ln.nearest({cx, cz});
      const size_t i = size_t(q.i);
      const double a = ln.c[i] + (ln.c[std::min(i + 1, m - 1)] - ln.c[i]) * q.t;
      wa3CutTarget* to = &stay;
      if (q.d <= cut.hw && a > cut.s + 0.3 && a < cut.e - 0.3) {
        const int l = cut.n == 2 && a > (cut.s + cut.e) / 2 ? 1 : 0;
        if (!leaf[l].m) {
          char name[64];
          std::snprintf(name, sizeof name, "ovwDraw_%lld_%d_", static_cast<long long>(id), l);
          leaf[l].m = newMesh(name + src.Name);
          leaf[l].m->Solid = src.Solid, leaf[l].m->Tan = src.Tan, leaf[l].m->ColSimple = src.ColSimple;
        }
        to = &leaf[l];
        moved = true;
      }
      for (uint32_t c : v) to->add(src, c);
    }
    if (!moved) continue;
    src.P = std::move(stay.m->P), src.N = std::move(stay.m->N), src.UV = std::move(stay.m->UV);
    src.Idx = std::move(stay.m->Idx);
    src.col = nullptr;  // a collision twin made earlier would still hold the moved triangles
    for (auto& l : leaf) {
      if (!l.m) continue;
      wl2Node copy = node;
      copy.mesh = l.m;
      added.push_back(std::move(copy));
      cut.leaves.push_back(l.m);
      if (wa3RoadSurface(src.Name)) cut.road.push_back(l.m);
    }
  }
  for (auto& n : added) out.nodes.push_back(std::move(n));
}
}  // namespace

std::string_view wa3LeafSource(std::string_view name) {
  constexpr std::string_view kLeaf = "ovwDraw_";
  if (name.substr(0, kLeaf.size()) != kLeaf) return {};
  size_t i = kLeaf.size();
  // Two numbers, the span id (which may be negative) and the leaf, each ended by "_".
  for (int part = 0; part < 2; part++) {
    if (part == 0 && i < name.size() && name[i] == '-') i++;
    const size_t from = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') i++;
    if (i == from || i >= name.size() || name[i] != '_') return {};
    i++;
  }
  return name.substr(i);
}

void wa3Draw(wtTileIn& t, wtGround& grid, wl2Out& out, const NewMeshFn& newMesh, double mpu) {
  if (t.detail() < 3 || !t.WX || t.WX->Move.empty()) return;
  wa3Out o(t, grid, nullptr, mpu);
  o.size = double(grid.n - 1) * grid.cell;
  o.gs = wa3GroundOf(nullptr, grid);
  const std::shared_ptr<wsMesh> tender = newMesh("wa3Tender");
  for (const wa3Line& mv : t.WX->Move) {
    if (mv.P.size() < 2 || mv.P.size() > kMaxMovePoints) continue;
    wa3MoveLine ln;
    ln.c.push_back(0);
    for (const auto& q : mv.P) {
      ln.p.push_back({q[0] * mpu, q[1] * mpu});
      if (ln.p.size() > 1)
        ln.c.push_back(ln.c.back() + std::hypot(ln.p.back()[0] - ln.p[ln.p.size() - 2][0],
                                                ln.p.back()[1] - ln.p[ln.p.size() - 2][1]));
    }
    const double L = ln.L();
    if (!(L >= 6)) continue;
    wa3SpanCut cut;
    cut.s = L > 120 ? L / 2 - 30 : 0;
    cut.e = L > 120 ? L / 2 + 30 : L;
    const auto [A0, D0] = ln.at(cut.s);
    const auto [A1, D1] = ln.at(cut.e);
    if (!(A0[0] > -50 && A0[0] < o.size + 50 && A0[1] > -50 && A0[1] < o.size + 50)) continue;
    ln.ix = wl3SegIndex::make(ln.p, false);
    cut.hw = 6;
    for (const auto& r : t.Roads) {
      if (r.Pts.size() < 2) continue;
      if (ln.nearest({r.Pts[0][0] * mpu, r.Pts[0][1] * mpu}).d < 2) cut.hw = std::max(cut.hw, r.Width / 2 + 1.5);
    }
    cut.n = mv.K == "bascule" && cut.e - cut.s > 45 ? 2 : 1;
    wa3CutSpan(out, newMesh, ln, mv.ID, cut);
    if (cut.leaves.empty()) continue;
    const std::string name = xmlAttr(mv.Nm);
    o.xml.push_back(wa3Printf(
        "  <drawSpan id=\"%lld\" k=\"%s\" x0=\"%.2f\" y0=\"%.2f\" z0=\"%.2f\" x1=\"%.2f\" y1=\"%.2f\" z1=\"%.2f\" "
        "hw=\"%.1f\" leaves=\"%d\" toll=\"%lld\" name=\"%s\"/>",
        static_cast<long long>(mv.ID), xmlAttr(mv.K).c_str(), A0[0], cut.height(A0[0], A0[1]), A0[1], A1[0],
        cut.height(A1[0], A1[1]), A1[1], cut.hw, cut.n, static_cast<long long>(mv.Toll), name.c_str()));
    for (int end = 0; end < 2; ++end) {
      const wtPt G = end == 0 ? A0 : A1;
      const wtPt H = end == 0 ? wtPt{-D0[0], -D0[1]} : D1;
      const wtPt Q{-H[1], H[0]};
      const double mx = G[0] + 12 * H[0], mz = G[1] + 12 * H[1];
      const double px = mx - (cut.hw - 0.6) * Q[0], pz = mz - (cut.hw - 0.6) * Q[1];
      o.xml.push_back(wa3Printf("  <drawGate id=\"%lld\" x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" ax=\"%.4f\" az=\"%.4f\" len=\"%.2f\"/>",
                                static_cast<long long>(mv.ID), px, cut.height(mx, mz) + 1.1, pz, Q[0], Q[1],
                                std::min(7.0, 2 * cut.hw - 1.2)));
      for (double off : {-cut.hw / 2, cut.hw / 2}) {
        o.xml.push_back(wa3Printf("  <drawStop id=\"%lld\" x=\"%.2f\" z=\"%.2f\" r=\"%.1f\"/>", static_cast<long long>(mv.ID),
                                  G[0] + 18 * H[0] + off * Q[0], G[1] + 18 * H[1] + off * Q[1],
                                  std::max(1.5, cut.hw / 2 - 0.5)));
      }
      if (end != 0) continue;
      const double cx = G[0] + 6 * H[0] - (cut.hw + 3) * Q[0], cz = G[1] + 6 * H[1] - (cut.hw + 3) * Q[1];
      if (!(cx > 2 && cx < o.size - 2 && cz > 2 && cz < o.size - 2)) continue;
      const double r = cut.height(cx, cz), g = o.gs.at(cx, cz), yaw = std::atan2(H[1], H[0]);
      o.box(*tender, 7, std::min(g, r) - 0.3, r + 3.4, yaw, 1.8, 1.6, cx, cz);
      o.box(*tender, 15, r + 1.3, r + 2.6, yaw, 1.82, 1.62, cx, cz);
      o.box(*tender, 8, r + 3.4, r + 3.65, yaw, 2.2, 2.0, cx, cz);
    }
  }
  if (!tender->Idx.empty()) {
    wl2Node n;
    n.mesh = tender, n.tex = "wa3_atlas.dds", n.spec = "0.3 1 0", n.isStatic = true, n.shadows = true, n.clip = 2000;
    out.nodes.push_back(std::move(n));
    const wa3Sheets& sh = wa3Textures();
    out.texs["wa3_atlas"] = sh.atlas;
    out.texs["wa3_lit"] = sh.lit;
  }
  if (o.xml.empty()) return;
  if (!t.NoShare) {
    const SharedSetPtr set = wl3SharedSheets();
    if (set && set->files.count("wa3_models.i3d"))
      o.xml.push_back(wa3Printf("  <waterAssets dir=\"%s\" i3d=\"wa3_models.i3d\"/>", xmlAttr(set->name).c_str()));
  }
  for (auto& l : o.xml) out.xmlMore.push_back(std::move(l));
}

}  // namespace ov::tile
