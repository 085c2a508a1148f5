/*
 * Rewrites mesh UVs piece by piece and then splits the triangles by material. Each function first
 * labels connected pieces or reads the old UVs, because those carry the road width, paint colour
 * or roof kind that the new mapping overwrites. Choices that look random are hashes of position,
 * so the same mesh gives the same result each time. Roads and paint are linked through wm3Grid:
 * cells filled from the fresher asphalt make wm3WornTest reject worn paint there, so the grid must
 * be filled before paint is mapped.
 */
#include "world/tile/buildings/textures/remap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "world/tile/kit/mesh_pieces.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// Far-off coordinates collect in the outermost cells instead of overflowing the narrowing cast.
int32_t remapI32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// Tells whether the triangle starting at index t refers to existing vertices. The caller makes
// sure that t + 2 is inside Idx; the per-vertex arrays may be indexed only after this holds.
bool triOK(const wsMesh& m, size_t t) {
  const size_t n = m.P.size();
  return m.Idx[t] < n && m.Idx[t + 1] < n && m.Idx[t + 2] < n;
}
}  // namespace

// Measures each piece's old UV scale, chooses a frame for it, applies the frame to its vertices
// and splits last. The scales must be read before the UVs are rewritten. Without one UV per vertex
// the mapping is skipped, but the split still happens.
wm3RoadParts wm3Roads(wsMesh& m, bool worn, double ox, double oz) {
  const m3Pieces pc = m3Comps(m);
  const size_t np = size_t(pc.n), nv = m.P.size();
  const bool hasUV = m.UV.size() == nv;
  std::vector<double> lo(np, INFINITY), hi(np, -INFINITY);
  std::vector<size_t> first(np, SIZE_MAX);
  for (size_t i = 0; i < nv; i++) {
    const size_t k = size_t(pc.comp[i]);
    if (first[k] == SIZE_MAX) first[k] = i;
    const double u = hasUV ? double(m.UV[i][0]) : 0;
    lo[k] = std::min(lo[k], u);
    hi[k] = std::max(hi[k], u);
  }
  std::vector<std::vector<double>> su(np), sv(np);
  if (hasUV)
    for (size_t t = 0; t + 2 < m.Idx.size(); t += 3) {
      if (!triOK(m, t)) continue;
      const auto [a, b] = m3UVScale(m, m.Idx[t], m.Idx[t + 1], m.Idx[t + 2]);
      // Only finite samples: a NaN would break the sort's ordering.
      if (a > 0 && b > 0 && std::isfinite(a) && std::isfinite(b)) {
        su[size_t(pc.comp[m.Idx[t]])].push_back(a);
        sv[size_t(pc.comp[m.Idx[t]])].push_back(b);
      }
    }
  struct Frame {
    double ku, kv, ou, ov;
  };
  std::vector<Frame> fr(np);
  std::vector<bool> fresh(np, false);
  for (size_t k = 0; k < np; k++) {
    // Sorts in place and takes the upper middle value, so a few skewed triangles don't set the
    // scale. The 0 for an empty list triggers the fallback of 12 for both axes.
    auto median = [](std::vector<double>& s) {
      if (s.empty()) return 0.0;
      std::sort(s.begin(), s.end());
      return s[s.size() / 2];
    };
    double SU = median(su[k]), SV = median(sv[k]);
    if (SU <= 0 || SV <= 0) SU = SV = 12;
    const auto& p = m.P[first[k]];
    const double x = p[0], z = p[2];
    // Quarter-metre cells of the piece's first vertex seed its variation, so vertex order matters
    // here.
    const int64_t i = w3FloorI(4 * x), j = w3FloorI(4 * z);
    const double A = m3H(i, j, 911), B = m3H(i, j, 913), C = m3H(i, j, 919), D = m3H(i, j, 921);
    // SU and SV act as metres per old UV unit, so one sheet repeat covers 6.8 m across and 27.2 m
    // along.
    Frame f{SU / 6.8, SV / 27.2, 0, 0};
    // Lane fitting is for pieces whose u spans about one road width; others keep the plain metric
    // scale.
    if (hi[k] - lo[k] <= 1.05 && SU >= 2 && SU <= 60) {
      // The widths come from float positions: a 10.2 m road far out in the tile measures 10.19998 m, and
      // must still round up to four lanes, so the half is judged with a little slack.
      constexpr double kSlack = 1e-4;
      // Half a sheet repeat is one lane. Below 5 m the road gets one lane, otherwise an even
      // count: 7 m gives 2 lanes and ku = 1, 10.2 m gives 4 and ku = 2.
      const int64_t lanes = SU < 5 ? std::max<int64_t>(1, w3RoundI(SU / 3.4 + kSlack))
                                   : std::max<int64_t>(2, 2 * w3RoundI(SU / 6.8 + kSlack));
      f = {double(lanes) * 0.5, SV / 27.2, double(w3FloorI(2 * B)) * 0.5, A};
    }
    if (C < 0.5) {
      // Mirrors within the same interval: u = 0 now lands on ku + ou and u = 1 on ou, so lane
      // edges stay aligned. ou must be updated before ku changes sign.
      f.ou = f.ku + f.ou;
      f.ku = -f.ku;
    }
    if (D < 0.5) f.kv = -f.kv;
    fr[k] = f;
    // Uses world metres, so pieces in neighbouring tiles agree on which 450 m squares are fresher.
    const double F = m3H(w3FloorI((x + ox) / 450), w3FloorI((z + oz) / 450), 917);
    fresh[k] = F < (worn ? 0.15 : 0.4);
  }
  if (hasUV)
    for (size_t i = 0; i < nv; i++) {
      const Frame& f = fr[size_t(pc.comp[i])];
      m.UV[i] = {float(double(m.UV[i][0]) * f.ku + f.ou), float(double(m.UV[i][1]) * f.kv + f.ov)};
    }
  auto parts = m3SplitTris(
      m, 2, [&](size_t t) { return !triOK(m, 3 * t) ? -1 : fresh[size_t(pc.comp[m.Idx[3 * t]])] ? 1 : 0; },
      [&](int i) { return i ? m.Name + "n" : m.Name; });
  return {parts[0], parts[1]};
}

// Floor rather than truncation keeps the cells around zero equal in size: x = -0.5 gives -1 and x
// = 0.5 gives 0.
std::pair<int32_t, int32_t> wm3Grid::cellOf(double x, double z) {
  return {remapI32(w3FloorI(x / 2)), remapI32(w3FloorI(z / 2))};
}

// Marks the cells under each triangle's bounding box, so a diagonal sliver covers more ground than
// its area. A null mesh adds nothing.
void wm3Grid::add(const wsMesh* m) {
  if (!m) return;
  for (size_t t = 0; t + 2 < m->Idx.size(); t += 3) {
    if (!triOK(*m, t)) continue;
    double x0 = INFINITY, x1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
    bool finite = true;
    for (int c = 0; c < 3; c++) {
      const auto& p = m->P[m->Idx[t + size_t(c)]];
      finite = finite && std::isfinite(p[0]) && std::isfinite(p[2]);
      x0 = std::min(x0, double(p[0])), x1 = std::max(x1, double(p[0]));
      z0 = std::min(z0, double(p[2])), z1 = std::max(z1, double(p[2]));
    }
    // The size limit caps one triangle at 41 by 41 cells, and non-finite corners must not reach
    // the integer conversion.
    if (!finite || x1 - x0 > 80 || z1 - z0 > 80) continue;
    const auto a = cellOf(x0, z0), b = cellOf(x1, z1);
    // The 64-bit counters let the loop end even when the last cell is clamped to the largest int32
    // value.
    for (int64_t kx = a.first; kx <= b.first; kx++)
      for (int64_t kz = a.second; kz <= b.second; kz++) cells.insert({int32_t(kx), int32_t(kz)});
  }
}

// The returned function refers to g, which must outlive it; cells added later are seen too.
wm3WornAt wm3WornTest(const wm3Grid& g) {
  return [&g](double x, double z) {
    if (g.has(wm3Grid::cellOf(x, z))) return false;
    return m3H(w3FloorI(x / 60), w3FloorI(z / 60), 941) < 0.75;
  };
}

// Picks paint colour from the old UVs, read as a 4 by 4 grid: u = 0.6, v = 0.3 gives 2 + 4 * 1 =
// 6, white, and 7 is yellow. All three corners must agree. Other triangles, including those with
// bad indices, go to rest, which isn't remapped.
wm3PaintParts wm3Paint(const wsMesh& m, const wm3WornAt& wornAt) {
  const bool hasUV = m.UV.size() == m.P.size();
  auto cell = [&](uint32_t i) {
    if (!hasUV) return int64_t(-1);
    return w3FloorI(4 * double(m.UV[i][0])) + 4 * w3FloorI(4 * double(m.UV[i][1]));
  };
  auto parts = m3SplitTris(
      m, 3,
      [&](size_t t) {
        const size_t b = 3 * t;
        if (!triOK(m, b)) return 0;
        const int64_t c0 = cell(m.Idx[b]), c1 = cell(m.Idx[b + 1]), c2 = cell(m.Idx[b + 2]);
        if (c0 == c1 && c1 == c2 && (c0 == 6 || c0 == 7)) return c0 == 6 ? 1 : 2;
        return 0;
      },
      [&](int i) { return i == 0 ? m.Name : i == 1 ? m.Name + "w" : m.Name + "y"; });
  wm3PaintUV(*parts[1], wornAt);
  wm3PaintUV(*parts[2], wornAt);
  return {parts[0], parts[1], parts[2]};
}

// Finds each piece's long axis from the spread of its vertices and lays the paint sheet along it.
// Deviations need the finished means, and the width needs the finished axis, hence the separate
// passes.
void wm3PaintUV(wsMesh& m, const wm3WornAt& wornAt) {
  const m3Pieces pc = m3Comps(m);
  const size_t np = size_t(pc.n), nv = m.P.size();
  if (m.UV.size() != nv) return;
  struct Acc {
    double sx = 0, sz = 0, sxx = 0, szz = 0, sxz = 0, cnt = 0;
  };
  std::vector<Acc> acc(np);
  for (size_t i = 0; i < nv; i++) {
    Acc& a = acc[size_t(pc.comp[i])];
    a.sx += m.P[i][0], a.sz += m.P[i][2], a.cnt += 1;
  }
  for (size_t i = 0; i < nv; i++) {
    Acc& a = acc[size_t(pc.comp[i])];
    const double dx = m.P[i][0] - a.sx / a.cnt, dz = m.P[i][2] - a.sz / a.cnt;
    a.sxx += dx * dx, a.szz += dz * dz, a.sxz += dx * dz;
  }
  std::vector<double> cs(np), sn(np), off(np), dlo(np, INFINITY), dhi(np, -INFINITY);
  for (size_t k = 0; k < np; k++) {
    const Acc& a = acc[k];
    // Direction of greatest spread: a stripe along x gives 0, one along z gives a quarter turn.
    const double th = 0.5 * std::atan2(2 * a.sxz, a.sxx - a.szz);
    cs[k] = std::cos(th), sn[k] = std::sin(th);
    off[k] = 0.25;
    // One answer at the centroid serves the whole piece, so a stripe doesn't change wear midway.
    // An empty wornAt leaves every piece at 0.25.
    if (wornAt && a.cnt > 0 && wornAt(a.sx / a.cnt, a.sz / a.cnt)) off[k] = 0.75;
  }
  for (size_t i = 0; i < nv; i++) {
    const size_t k = size_t(pc.comp[i]);
    const double d = double(m.P[i][2]) * cs[k] - double(m.P[i][0]) * sn[k];
    dlo[k] = std::min(dlo[k], d), dhi[k] = std::max(dhi[k], d);
  }
  for (size_t i = 0; i < nv; i++) {
    const size_t k = size_t(pc.comp[i]);
    const double x = m.P[i][0], z = m.P[i][2];
    // A stripe up to 1.8 m wide spans 0.45 of the sheet, so around 0.25 it covers 0.025 to 0.475
    // and stays clear of the other half. Wider pieces are mapped flat, 4 m per unit.
    if (dhi[k] - dlo[k] > 1.8) {
      m.UV[i] = {float(x / 4), float(z / 4)};
    } else {
      const double d = z * cs[k] - x * sn[k];
      m.UV[i] = {float((d - (dlo[k] + dhi[k]) / 2) / 4 + off[k]), float((x * cs[k] + z * sn[k]) / 4)};
    }
  }
}

std::vector<std::shared_ptr<wsMesh>> wm3Roofs(wsMesh& m) {
  const size_t nv = m.P.size();
  const bool hasUV = m.UV.size() == nv;
  std::vector<int64_t> code(nv, 0);
  for (size_t i = 0; i < nv; i++) {
    if (!hasUV) break;
    // Recovers a roof kind stored as a whole multiple of 16 added to u = x / 4. With x = 8 and u =
    // 34 this is (34 - 2) / 16 = 2. It must be read before the halving below.
    const int64_t k = w3RoundI((double(m.UV[i][0]) - double(m.P[i][0]) / 4) / 16);
    code[i] = k >= 1 && k <= 4 ? k : 0;
    m.UV[i] = {m.UV[i][0] / 2, m.UV[i][1] / 2};
  }
  const m3Pieces pc = m3Comps(m);
  std::vector<size_t> anchor(size_t(pc.n), SIZE_MAX);
  for (size_t i = 0; i < nv; i++) {
    size_t& a = anchor[size_t(pc.comp[i])];
    // The lowest x, then the lowest z, picks an anchor that doesn't depend on vertex order.
    if (a == SIZE_MAX || m.P[i][0] < m.P[a][0] || (m.P[i][0] == m.P[a][0] && m.P[i][2] < m.P[a][2])) a = i;
  }
  return m3SplitTris(
      m, 4,
      [&](size_t t) {
        const size_t b = 3 * t;
        if (!triOK(m, b)) return -1;
        const int64_t k0 = code[m.Idx[b]];
        // A stored kind wins when all three corners agree; other triangles take a hashed kind
        // shared by their whole piece.
        if (k0 > 0 && k0 == code[m.Idx[b + 1]] && k0 == code[m.Idx[b + 2]]) return int(k0 - 1);
        const auto& p = m.P[anchor[size_t(pc.comp[m.Idx[b]])]];
        // Wrapping arithmetic: the hash reads only the low 32 bits, and clamped cells
        // of hostile coordinates must not overflow.
        const int64_t cell = int64_t(uint64_t(w3FloorI(p[0] / 45.0)) * 1000u + uint64_t(w3FloorI(p[2] / 45.0)));
        // Height in half metres and the 45 m square form the key, so nearby roofs of equal height
        // match.
        const double h = m3H(w3RoundI(2.0 * p[1]), cell, 931);
        return h < 0.35 ? 0 : h < 0.6 ? 1 : h < 0.8 ? 2 : 3;
      },
      [&](int i) { return m.Name + (i == 0 ? "" : i == 1 ? "e" : i == 2 ? "t" : "s"); });
}

}  // namespace ov::tile
