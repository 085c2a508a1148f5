// The surface material pass: the per-kind road meshes of a detail-3 tile merged into one
// mesh on the shared surface sheet, every triangle cut at the sheet's cell repetitions
// and mapped into its kind's cell.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/mesh_pieces.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/stages.h"
#include "world/tile/streets/surfaces.h"
namespace ov::tile {
namespace {
// The final underscore matters: the merged mesh is called roads_surf3 and must not be taken for
// one more kind.
constexpr std::string_view kSurfMeshPrefix = "roads_surf3_";

// The kind index of a mesh name "roads_surf3_<kind>", or -1.
int surfKindOfMesh(const wsNode& n) {
  if (!n.Mesh) return -1;
  const std::string_view name = n.Mesh->Name;
  if (name.substr(0, kSurfMeshPrefix.size()) != kSurfMeshPrefix) return -1;
  return ws3KindIndex(name.substr(kSurfMeshPrefix.size()));
}

// The texture mapping of one mesh piece: new u is u * ku + ou and new v is v * kv + ov. The
// defaults change nothing.
struct SurfMap {
  double ku = 1, ou = 0, kv = 1, ov = 0;
};

// Appends one emitted polygon to the target: u kept half a pixel inside the kind's cell.
void surfEmit(wsMesh& dst, int kind, const ws3Poly& poly, int64_t k) {
  // The sheet holds eight cells side by side, and the margin keeps filtering from picking up the
  // neighbouring kind. With kind 3, u 5.25 and k 5, f is 0.25 and the sheet's u is 3.25 / 8 =
  // 0.40625. v is not clamped and goes on repeating.
  constexpr double e = 0.5 / 256;
  const int64_t first = int64_t(dst.P.size());
  for (const ws3V& c : poly) {
    const double f = std::max(e, std::min(1 - e, c.u - double(k)));
    const double l = std::sqrt(double(c.n[0]) * c.n[0] + double(c.n[1]) * c.n[1] + double(c.n[2]) * c.n[2]);
    // A normal too short to normalise becomes straight up; this also covers meshes without
    // normals, which arrive here with zeros.
    std::array<float, 3> n{0, 1, 0};
    if (l >= 1e-9) n = {float(c.n[0] / l), float(c.n[1] / l), float(c.n[2] / l)};
    dst.addVert(c.p, n, {float((kind + f) / 8), float(c.v)});
  }
  // A fan around the first corner, so five corners give three triangles. It relies on the polygon
  // being convex, which a triangle cut by straight lines stays.
  for (size_t j = 1; j + 1 < poly.size(); j++) {
    dst.Idx.push_back(uint32_t(first));
    dst.Idx.push_back(uint32_t(first + int64_t(j)));
    dst.Idx.push_back(uint32_t(first + int64_t(j) + 1));
  }
}
}  // namespace

// The normal is blended without being normalised; surfEmit does that when it writes the vertex.
ws3V ws3Lerp(const ws3V& a, const ws3V& b, double t) {
  ws3V r;
  for (size_t i = 0; i < 3; i++) {
    r.p[i] = float(a.p[i] + (b.p[i] - a.p[i]) * t);
    r.n[i] = float(a.n[i] + (b.n[i] - a.n[i]) * t);
  }
  r.u = a.u + (b.u - a.u) * t;
  r.v = a.v + (b.v - a.v) * t;
  return r;
}

// Keeps the part where f is at least 0 and adds a corner wherever an edge changes side. f must be
// linear along an edge: with fa 1 and fb -3 the cut lies at 1 / 4 of the way. The divisor cannot
// be zero, because the two signs differ. A corner exactly on the line beside an outside one comes
// out twice.
ws3Poly ws3ClipHalf(const ws3Poly& poly, const std::function<double(const ws3V&)>& f) {
  ws3Poly out;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; i++) {
    const ws3V &a = poly[i], &b = poly[(i + 1) % n];
    const double fa = f(a), fb = f(b);
    if (fa >= 0) out.push_back(a);
    if ((fa >= 0) != (fb >= 0)) out.push_back(ws3Lerp(a, b, fa / (fa - fb)));
  }
  return out;
}

void ws3ClipCells(const ws3Poly& poly, const std::function<void(const ws3Poly&, int64_t)>& emit) {
  if (poly.empty()) return;
  double umin = poly[0].u, umax = poly[0].u;
  for (const ws3V& c : poly) umin = std::min(umin, c.u), umax = std::max(umax, c.u);
  // The small slack keeps rounding noise from opening an extra cell: u from 0 to 2 gives cells 0
  // and 1, not 2. A polygon with all its u at 3 would end at cell 2, so the max lifts it back to
  // 3.
  const int64_t i0 = w3FloorI(umin + 1e-9);
  const int64_t i1 = std::max(i0, w3FloorI(std::ceil(umax - 1e-9)) - 1);
  // A polygon over more than 64 repetitions goes whole: the cut never grows with a number
  // from outside. (Compared without subtracting: both ends may sit at the clamp.)
  if (i1 > i0 + 64) {
    // With only the first repetition passed on, surfEmit clamps everything beyond it to the cell's
    // edge.
    emit(poly, i0);
    return;
  }
  for (int64_t k = i0; k <= i1; k++) {
    const double lo = double(k);
    ws3Poly p = ws3ClipHalf(poly, [lo](const ws3V& c) { return c.u - lo; });
    p = ws3ClipHalf(p, [lo](const ws3V& c) { return lo + 1 - c.u; });
    if (p.size() >= 3) emit(p, k);
  }
}

// Works in two passes: the first measures each piece of the source and picks its mapping, the
// second maps, cuts and appends the triangles. dst is only added to, so several sources can share
// it. An unknown kind adds nothing.
void ws3Remap(const wsMesh& src, int kind, wsMesh& dst) {
  const auto& ks = ws3Kinds();
  if (kind < 0 || size_t(kind) >= ks.size()) return;
  const ws3Kind& K = ks[size_t(kind)];
  const size_t nv = src.P.size();
  const bool hasUV = src.UV.size() == nv, hasN = src.N.size() == nv;
  auto valid = [&](size_t t) { return src.Idx[t] < nv && src.Idx[t + 1] < nv && src.Idx[t + 2] < nv; };
  const m3Pieces pc = m3Comps(src);
  const size_t np = size_t(pc.n);
  std::vector<double> lo(np, INFINITY), hi(np, -INFINITY);
  // The lowest vertex index of each piece, whose position later fixes the offset along v.
  std::vector<size_t> first(np, SIZE_MAX);
  for (size_t i = 0; i < nv; i++) {
    const size_t k = size_t(pc.comp[i]);
    if (first[k] == SIZE_MAX) first[k] = i;
    const double u = hasUV ? double(src.UV[i][0]) : 0;
    lo[k] = std::min(lo[k], u), hi[k] = std::max(hi[k], u);
  }
  std::vector<std::vector<double>> su(np), sv(np);
  // Only whole triples are read: a trailing incomplete one is ignored.
  const size_t nIdx = src.Idx.size() - src.Idx.size() % 3;
  for (size_t t = 0; t < nIdx; t += 3) {
    // Such triangles are only left out of the measuring; those with valid indices but no UVs are
    // still emitted below, with u and v starting from 0.
    if (!hasUV || !valid(t)) continue;
    const auto [a, b] = m3UVScale(src, src.Idx[t], src.Idx[t + 1], src.Idx[t + 2]);
    // Only finite samples: a NaN would break the sort's ordering.
    if (a > 0 && b > 0 && std::isfinite(a) && std::isfinite(b)) {
      su[size_t(pc.comp[src.Idx[t]])].push_back(a);
      sv[size_t(pc.comp[src.Idx[t]])].push_back(b);
    }
  }
  std::vector<SurfMap> maps(np);
  for (size_t k = 0; k < np; k++) {
    // The middle sample, so a few distorted triangles do not set the scale. Of an even count it
    // takes the upper one, and no samples give 0, which triggers the fallback below.
    auto median = [](std::vector<double>& s) {
      if (s.empty()) return 0.0;
      std::sort(s.begin(), s.end());
      return s[s.size() / 2];
    };
    double mu = median(su[k]), mv = median(sv[k]);
    if (!(mu > 0) || !(mv > 0)) mu = mv = 12;
    SurfMap& m = maps[k];
    m.kv = mv / K.along;
    const auto& p0 = src.P[first[k]];
    // The shift comes from the first vertex's position in quarter units and a fixed number, so it
    // does not depend on the order in which pieces are handled.
    m.ov = m3H(w3FloorI(4 * double(p0[0])), w3FloorI(4 * double(p0[2])), 951);
    m.ou = 0;
    // When u spans about one unit across a piece of ordinary width, a paved kind gets a whole
    // number of repetitions, so the pattern ends at a cell edge: mu 7.3 with across 2 is 3.65,
    // hence 4. Unpaved kinds stretch once over the width. Other pieces keep the plain ratio.
    if (hi[k] - lo[k] <= 1.05 && mu >= 1.5 && mu <= 60)
      m.ku = K.unpaved ? 1 : double(std::max<int64_t>(1, w3RoundI(mu / K.across)));
    else
      m.ku = K.unpaved ? mu / 5 : mu / K.across;
  }
  for (size_t t = 0; t < nIdx; t += 3) {
    if (!valid(t)) continue;
    ws3Poly poly(3);
    for (size_t c = 0; c < 3; c++) {
      const uint32_t i = src.Idx[t + c];
      const SurfMap& m = maps[size_t(pc.comp[i])];
      ws3V& v = poly[c];
      v.p = src.P[i];
      v.n = hasN ? src.N[i] : std::array<float, 3>{0, 0, 0};
      const double u = hasUV ? double(src.UV[i][0]) : 0, w = hasUV ? double(src.UV[i][1]) : 0;
      v.u = u * m.ku + m.ou;
      v.v = w * m.kv + m.ov;
    }
    ws3ClipCells(poly, [&](const ws3Poly& piece, int64_t k) { surfEmit(dst, kind, piece, k); });
  }
}

// Drops a material only if no node names it and its texture file starts with surf3_; other unused
// materials stay.
wtMatPass ws3DropUnused(std::vector<wsMaterial> mats, std::vector<wsNode> nodes) {
  std::vector<bool> named(mats.size(), false);
  for (const wsNode& n : nodes)
    if (n.Material >= 0 && size_t(n.Material) < mats.size()) named[size_t(n.Material)] = true;
  std::vector<int64_t> renum(mats.size(), -1);
  std::vector<wsMaterial> kept;
  for (size_t i = 0; i < mats.size(); i++) {
    const std::string& tex = mats[i].Texture;
    const size_t slash = tex.find_last_of('/');
    // A view into the material's own string, so it must not be read after the move further down.
    const std::string_view file = std::string_view(tex).substr(slash == std::string::npos ? 0 : slash + 1);
    if (!named[i] && file.substr(0, 6) == "surf3_") continue;
    renum[i] = int64_t(kept.size());
    kept.push_back(std::move(mats[i]));
  }
  // Closes the gaps: if material 1 of 0, 1, 2 is dropped, nodes naming 2 now name 1. A named
  // material is never dropped, so no node ends up with -1 here.
  for (wsNode& n : nodes)
    if (n.Material >= 0 && size_t(n.Material) < renum.size()) n.Material = renum[size_t(n.Material)];
  return {std::move(kept), std::move(nodes), false};
}

wtMatPass ws3Apply(const wtTileIn& t, const wl3SharedSet& set, std::vector<wsMaterial> mats,
                   std::vector<wsNode> nodes, std::string_view folderName) {
  if (t.detail() < 3 || !set.files.count("m3_surf")) return {std::move(mats), std::move(nodes), false};
  std::vector<wsNode> out;
  std::shared_ptr<wsMesh> merged;
  size_t at = 0;
  for (wsNode& n : nodes) {
    const int kind = surfKindOfMesh(n);
    if (kind < 0) {
      out.push_back(std::move(n));
      continue;
    }
    // The first surface node is copied, not moved, because its mesh is still read below. The copy
    // holds the merged mesh's place in the order and lends it its other settings.
    if (!merged) {
      merged = std::make_shared<wsMesh>("roads_surf3", n.Mesh->ID);
      at = out.size();
      out.push_back(n);
    }
    ws3Remap(*n.Mesh, kind, *merged);
  }
  if (!merged) return {std::move(mats), std::move(out), false};
  const std::string dir = "../" + std::string(folderName.empty() ? std::string_view(set.name) : folderName) + "/";
  wsMaterial m;
  m.Name = "wm3_m3_surf";
  m.Texture = dir + "m3_surf.dds";
  m.Normal = dir + "m3_surf_n.dds";
  m.Gloss = dir + "m3_surf_g.dds";
  m.Spec = "0.2 1 0";
  // The material is added and the node pointed at it before the unused ones are dropped, since
  // that step renumbers both together.
  mats.push_back(std::move(m));
  out[at].Mesh = merged;
  out[at].Material = int64_t(mats.size()) - 1;
  wtMatPass r = ws3DropUnused(std::move(mats), std::move(out));
  r.used = true;
  return r;
}

}  // namespace ov::tile
