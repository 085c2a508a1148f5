// The paved-surface index and the light-pool stage: every light casts a soft pool on
// the paved ground (or the ground) under it.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/clip_rect.h"
#include "world/tile/kit/lights.h"
#include "world/tile/streets/furniture/light_pools.h"
#include "world/tile/streets/stages.h"
namespace ov::tile {
namespace lightPoolsImpl {

bool poolPaved(const std::string& n) {
  static constexpr std::string_view kNames[] = {"walks3",   "walks3v",  "garage3",   "street3s",   "tunnel3Deck",
                                                "air3Rwy",  "air3Taxi", "air3Apron", "rail3Bed",   "wa3Pads",
                                                "wa3Solid", "wa3Sand",  "wa3SandWet", "wa3Shingle"};
  for (auto k : kNames)
    if (n == k) return true;
  return (n.size() > 6 && n.compare(0, 6, "roads_") == 0) || n.compare(0, 7, "bridges") == 0;
}

// Height of the triangle's plane at (x, z) when the point lies inside its plan.
std::pair<bool, double> poolBaryY(double x, double z, const std::array<std::array<double, 3>, 3>& t) {
  const auto &A = t[0], &B = t[1], &C = t[2];
  double d = (B[2] - C[2]) * (A[0] - C[0]) + (C[0] - B[0]) * (A[2] - C[2]);
  if (d == 0) return {false, 0};
  double wa = ((B[2] - C[2]) * (x - C[0]) + (C[0] - B[0]) * (z - C[2])) / d;
  double wb = ((C[2] - A[2]) * (x - C[0]) + (A[0] - C[0]) * (z - C[2])) / d;
  double wc = 1 - wa - wb;
  if (wa < -1e-6 || wb < -1e-6 || wc < -1e-6) return {false, 0};
  return {true, wa * A[1] + wb * B[1] + wc * C[1]};
}

// The pool of light L as its own mesh: two rings of ten around the light, clipped to
// the tile, each vertex on the highest paved surface (or the ground) below the lamp.
void poolOf(const wlpLight& L, const wlpSurf& surf, const wtGround& grid, double size, double lift, wsMesh& mesh) {
  const double step = 6.283185307179586 / 10;
  const double R = std::max(4.0, std::min(12.0, 0.45 * L.r));
  if (L.x < -R || L.z < -R || L.x > size + R || L.z > size + R) return;
  const double ceiling = L.c == 1 ? L.y - 1.5 : L.y - 3;
  auto ring = [&](int k, int i) {
    double a = (i % 10) * step;
    return std::array<double, 2>{L.x + std::cos(a) * k * R / 2, L.z + std::sin(a) * k * R / 2};
  };
  std::map<std::pair<float, float>, uint32_t> seen;  // this pool's vertices by position
  auto vert = [&](const std::array<double, 2>& p) {
    auto key = std::make_pair(float(p[0]), float(p[1]));
    if (auto f = seen.find(key); f != seen.end()) return f->second;
    double A = surf.top(grid, p[0], p[1], ceiling, lift);
    const double nb[4][2] = {{0.6, 0}, {-0.6, 0}, {0, 0.6}, {0, -0.6}};
    for (const auto& o : nb) {
      double q = surf.top(grid, std::clamp(p[0] + o[0], 0.0, size), std::clamp(p[1] + o[1], 0.0, size), ceiling, lift);
      if (q > A && q - A < 0.4) A = q;
    }
    auto i = uint32_t(mesh.addVert({float(p[0]), float(A + 0.03), float(p[1])}, {0, 1, 0},
                                    {float((p[0] - L.x) / (2 * R) + 0.5), float((p[1] - L.z) / (2 * R) + 0.5)}));
    seen.emplace(key, i);
    return i;
  };
  for (int i = 0; i < 10; ++i) {
    const std::array<std::array<double, 2>, 3> tris[3] = {{ring(0, 0), ring(1, i), ring(1, i + 1)},
                                                         {ring(1, i), ring(2, i), ring(2, i + 1)},
                                                         {ring(1, i), ring(2, i + 1), ring(1, i + 1)}};
    for (const auto& tr : tris) {
      auto poly = w3ClipRect({tr[0], tr[1], tr[2]}, 0, 0, size, size);
      if (poly.size() < 3) continue;
      double area = 0;
      for (size_t k = 0; k < poly.size(); ++k) {
        const auto &a = poly[k], &b = poly[(k + 1) % poly.size()];
        area += a[0] * b[1] - b[0] * a[1];
      }
      if (std::abs(area) / 2 < 1e-4) continue;
      std::vector<uint32_t> ids;
      for (const auto& p : poly) ids.push_back(vert(p));
      for (size_t k = 1; k + 1 < ids.size(); ++k) wsTriUp(mesh, ids[0], ids[k], ids[k + 1]);
    }
  }
}

// Files every triangle under the 4 m cells its box touches, counted first and then
// filled in triangle order. Triangles strewn over an area too wide to file (they are at
// most 200 m across each, but may lie anywhere) are scanned instead: the same answers.
void fileByCells(wlpSurf& s) {
  if (s.tris.empty()) return;
  const auto cellOf = [](double v) { return w3FloorI(v / 4); };
  int64_t x0 = INT64_MAX, z0 = INT64_MAX, x1 = INT64_MIN, z1 = INT64_MIN;
  for (const wlpTri& t : s.tris) {
    x0 = std::min(x0, cellOf(t.lo[0])), z0 = std::min(z0, cellOf(t.lo[1]));
    x1 = std::max(x1, cellOf(t.hi[0])), z1 = std::max(z1, cellOf(t.hi[1]));
  }
  constexpr uint64_t kMaxCells = uint64_t(1) << 22;
  const uint64_t wx = uint64_t(x1) - uint64_t(x0), wz = uint64_t(z1) - uint64_t(z0);  // no overflow: x1 >= x0
  if (wx >= kMaxCells || wz >= kMaxCells || (wx + 1) * (wz + 1) > kMaxCells) {
    s.scan = true;
    return;
  }
  s.x0 = x0, s.z0 = z0, s.nx = x1 - x0 + 1, s.nz = z1 - z0 + 1;
  s.start.assign(size_t(s.nx * s.nz + 1), 0);
  const auto eachCell = [&](const wlpTri& t, auto&& f) {
    for (int64_t cz = cellOf(t.lo[1]); cz <= cellOf(t.hi[1]); ++cz)
      for (int64_t cx = cellOf(t.lo[0]); cx <= cellOf(t.hi[0]); ++cx) f(size_t((cz - z0) * s.nx + (cx - x0)));
  };
  for (const wlpTri& t : s.tris) eachCell(t, [&](size_t k) { ++s.start[k + 1]; });
  for (size_t k = 1; k < s.start.size(); ++k) s.start[k] += s.start[k - 1];
  s.items.resize(s.start.back());
  std::vector<uint32_t> next(s.start.begin(), s.start.end() - 1);
  for (uint32_t i = 0; i < s.tris.size(); ++i) eachCell(s.tris[i], [&](size_t k) { s.items[next[k]++] = i; });
}

}  // namespace lightPoolsImpl
using namespace lightPoolsImpl;

// The paved triangles are read in runs of the nodes' triangles side by side (a tile's
// streets hold hundreds of thousands, mostly in one mesh), each run into a list of its
// own; the lists then join in run order, so the triangles and their order are those of
// one walk over the nodes.
wlpSurf wlpSurfaces(const std::vector<wl2Node>& nodes, bool scan) {
  wlpSurf s;
  s.scan = scan;
  struct Run {
    const wsMesh* m;
    bool low;
    size_t from, to;  // triangles
    std::vector<wlpTri> tris;
  };
  constexpr size_t kRunTris = 8192;
  std::vector<Run> runs;
  for (const auto& nd : nodes) {
    if (!nd.mesh || !poolPaved(nd.mesh->Name)) continue;
    const wsMesh& m = *nd.mesh;
    const bool low = m.Name.compare(0, 7, "street3") == 0;
    const size_t tris = m.Idx.size() / 3;
    for (size_t t = 0; t < tris; t += kRunTris) runs.push_back({&m, low, t, std::min(tris, t + kRunTris), {}});
  }
  m3Par(0, int64_t(runs.size()), [&](int64_t r) {
    Run& run = runs[size_t(r)];
    const wsMesh& m = *run.m;
    for (size_t t = 3 * run.from; t < 3 * run.to; t += 3) {
      if (m.Idx[t] >= m.P.size() || m.Idx[t + 1] >= m.P.size() || m.Idx[t + 2] >= m.P.size()) continue;
      wlpTri tri;
      for (size_t k = 0; k < 3; ++k) {
        const auto& p = m.P[m.Idx[t + k]];
        tri.p[k] = {p[0], p[1], p[2]};
      }
      const auto &A = tri.p[0], &B = tri.p[1], &C = tri.p[2];
      double ux = B[0] - A[0], uy = B[1] - A[1], uz = B[2] - A[2], vx = C[0] - A[0], vy = C[1] - A[1], vz = C[2] - A[2];
      double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      double l = std::sqrt(nx * nx + ny * ny + nz * nz);
      if (!(l >= 1e-9) || std::abs(ny) / l < 0.7) continue;
      tri.lo = {std::min({A[0], B[0], C[0]}), std::min({A[2], B[2], C[2]})};
      tri.hi = {std::max({A[0], B[0], C[0]}), std::max({A[2], B[2], C[2]})};
      if (tri.hi[0] - tri.lo[0] > 200 || tri.hi[1] - tri.lo[1] > 200) continue;
      tri.low = run.low;
      run.tris.push_back(tri);
    }
  });
  size_t total = 0;
  for (const Run& run : runs) total += run.tris.size();
  s.tris.reserve(total);
  for (Run& run : runs) {
    s.tris.insert(s.tris.end(), run.tris.begin(), run.tris.end());
    std::vector<wlpTri>().swap(run.tris);
  }
  if (!scan) fileByCells(s);
  return s;
}

double wlpSurf::top(const wtGround& g, double x, double z, double ceiling, double lift) const {
  const double ground = g.at(x, z);
  double h = ground + lift;
  // The highest qualifying triangle wins, so the order of visits does not matter.
  auto visit = [&](const wlpTri& t) {
    if (x < t.lo[0] || x > t.hi[0] || z < t.lo[1] || z > t.hi[1]) return;
    auto [in, y] = poolBaryY(x, z, t.p);
    if (in && y < ceiling && y > h && (!t.low || y - ground < 0.6)) h = y;
  };
  if (scan) {
    for (const wlpTri& t : tris) visit(t);
    return h;
  }
  const int64_t cx = w3FloorI(x / 4) - x0, cz = w3FloorI(z / 4) - z0;
  if (cx < 0 || cz < 0 || cx >= nx || cz >= nz) return h;
  const size_t cell = size_t(cz * nx + cx);
  for (uint32_t k = start[cell]; k < start[cell + 1]; ++k) visit(tris[items[k]]);
  return h;
}

int wl3LampPools(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu) {
  return wlpLampPoolsOn(t, grid, newMesh, out, mpu, false);
}

int wlpLampPoolsOn(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu, bool scan) {
  if (t.detail() < 3 || !newMesh) return 0;
  const auto lights = wlpLights(out.xmlMore);
  if (lights.empty()) return 0;
  const double size = mpu * t.Units;
  const wlpSurf surf = wlpSurfaces(out.nodes, scan);
  const double lift = t.V >= 2 ? 0.04 : 0;
  auto mesh = newMesh("lampPools");
  // The pools are independent, so the workers build one mesh each; they are appended
  // in the lights' order.
  std::vector<wsMesh> pools(lights.size());
  m3Par(0, int64_t(lights.size()),
        [&](int64_t i) { poolOf(lights[size_t(i)], surf, grid, size, lift, pools[size_t(i)]); });
  for (const wsMesh& p : pools) wsAppend(*mesh, p);
  if (mesh->Idx.empty()) return 0;
  wl2Node n;
  n.mesh = mesh;
  n.glow = n.tex = "lamp_pool.dds";
  n.spec = "0 1 0";
  n.clip = 1500;
  n.blend = true;
  out.nodes.push_back(std::move(n));
  out.texs["lamp_pool"] = wlpTexture();
  return int(lights.size());
}

}  // namespace ov::tile
