// Beach sand: thin surfaces 6 cm above the ground mesh over beaches, beach-sport pitches
// and natural sand near the water, clear of roads, buildings and taken spots, running
// 4 m into the water and split into dry sand and a wet band of wandering width.
#include "world/tile/water/sand.h"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/ground/coast.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/water/life.h"
#include "world/tile/kit/polyline.h"
#include "world/tile/water/sand_kit.h"
#include "world/tile/water/stages.h"
namespace ov::tile {

namespace {
constexpr double kSandPi = 3.14159265358979323846;
// Chooses between the painted pictures and the textures under $data; wa3SandCheck sets it and
// nothing here clears it.
std::atomic<uint32_t> gWa3SandFlag{0};

// The place in kSandKinds is the kind number used throughout: 0 dry, 1 wet, 2 shingle. repeat is
// the width in metres of one texture repeat.
struct wa3SandKind {
  const char *mesh, *tex, *normal, *pic, *spec;
  double repeat;
};
const wa3SandKind kSandKinds[3] = {
    {"wa3Sand", "$data/maps/mapAS/textures/terrain/sand01_diffuse.dds",
     "$data/maps/mapAS/textures/terrain/sand01_normal.dds", "wa3_sand", "0.08 1 0", 5},
    {"wa3SandWet", "$data/maps/mapAS/textures/terrain/sandAlgae01_diffuse.dds",
     "$data/maps/mapAS/textures/terrain/sandAlgae01_normal.dds", "wa3_sandw", "0.3 1 0", 4.4},
    {"wa3Shingle", "$data/maps/mapAS/textures/terrain/gravelCoast01_diffuse.dds",
     "$data/maps/mapAS/textures/terrain/gravelCoast01_normal.dds", "wa3_shingle", "0.12 1 0", 4},
};

// Gives a value from 0 to 1 out of the low 16 bits of the hash; the same input gives the same
// value, so the pictures come out alike on each run.
double wa3SandMix(uint32_t x) {
  uint32_t h = ((x ^ 1540483477u) >> 13) ^ x ^ 1540483477u;
  h = uint32_t(uint64_t(h) * 1274126177u);
  return double(h & 0xffffu) / 65535.0;
}
uint32_t wa3SandSum(uint32_t seed, int64_t i, int64_t j) {
  return uint32_t(uint64_t(i) * 374761393u + uint64_t(j) * 668265263u + uint64_t(seed) * 2147483647u);
}
w3RGB wa3Toward(w3RGB c, w3RGB t, double k) { return w3Mix(k, c, t); }

w3RGB wa3PaintDry(double u, double v) {
  const double c = w3Fbm(4, 4, 4, 3801, u, v);
  w3RGB col{196 + 30 * c, 180 + 32 * c, 144 + 34 * c};
  // max cuts off the lower half of the wave, leaving flat sand between the ripples. With 14 whole
  // waves over v, the wave term meets itself at the picture's edge.
  const double r = std::max(0.0, std::sin(2 * kSandPi * (1.6 * w3Fbm(3, 3, 2, 3802, u, v) + 14 * v)));
  const double m = w3Fbm(2, 2, 1, 3805, u, v);
  col = w3Mul((1 - 0.018 * r * m) * (1 + 0.12 * (wa3SandHashPx(3803, u, v) - 0.5)), col);
  const double g = wa3SandHashPx(3804, u, v);
  // About 0.7 percent of the pixels become light grains and 1.2 percent dark ones.
  if (g > 0.993) col = wa3Toward(col, {240, 232, 220}, 0.8);
  else if (g < 0.012) col = w3Mul(0.7, col);
  return col;
}

w3RGB wa3PaintWet(double u, double v) {
  const double c = w3Fbm(3, 3, 4, 3811, u, v);
  w3RGB col{132 + 32 * c, 118 + 32 * c, 92 + 28 * c};
  const double s = std::sin(2 * kSandPi * (0.8 * w3Fbm(2, 4, 2, 3812, u, v) + 9 * u));
  // abs folds the wave, so 9 periods across u show as 18 bands.
  col = w3Mul((0.94 + 0.06 * std::abs(s)) * (1 + 0.06 * (wa3SandHashPx(3813, u, v) - 0.5)), col);
  if (w3Fbm(16, 16, 2, 3814, u, v) > 0.74) col = wa3Toward(col, {86, 84, 60}, 0.3);
  return col;
}

// Draws pebbles as the cells around scattered points, one point for each square of a 22 x 22
// lattice. F1 and F2 are the distances to the nearest and second nearest point; w3Mod wraps the
// lattice so that the picture repeats without a seam.
w3RGB wa3PaintShingle(double u, double v) {
  const double X = 22 * u, Z = 22 * v;
  double F1 = 9, F2 = 9;
  int64_t ni = 0, nj = 0;
  for (int64_t dz = -1; dz <= 1; ++dz)
    for (int64_t dx = -1; dx <= 1; ++dx) {
      const int64_t cx = w3FloorI(X) + dx, cz = w3FloorI(Z) + dz;
      const int64_t i = w3Mod(cx, 22), j = w3Mod(cz, 22);
      const double px = double(cx) + 0.2 + 0.6 * wa3SandHashCell(3821, i, j);
      const double pz = double(cz) + 0.2 + 0.6 * wa3SandHashCell(3822, i, j);
      const double d = std::hypot(X - px, Z - pz);
      if (d < F1) F2 = F1, F1 = d, ni = i, nj = j;
      else if (d < F2) F2 = d;
    }
  const double t = wa3SandHashCell(3823, ni, nj), s = w3Smooth(0.7, 0.9, wa3SandHashCell(3824, ni, nj));
  w3RGB col = wa3Toward({112 + 64 * t, 106 + 62 * t, 98 + 56 * t}, {150, 128, 104}, 0.4 * s);
  // Where F1 and F2 are nearly equal, two pebbles meet, and the colour falls to about 0.55 as a
  // dark joint.
  const double edge = w3Smooth(0.02, 0.16, F2 - F1);
  col = w3Mul(0.55 + 0.45 * edge + 0.08 * (0.5 - F1), col);
  return w3Mul(1 + 0.08 * (wa3SandHashPx(3825, u, v) - 0.5), col);
}

bool wa3Shingly(const std::string& k) {
  return k == "gravel" || k == "shingle" || k == "pebbles" || k == "pebblestone" || k == "fine_gravel";
}
// Twice the signed area: a 10 x 10 square gives 200 or -200, by its direction.
double wa3Shoelace(const wtPts& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) s += p[i][0] * p[(i + 1) % p.size()][1] - p[(i + 1) % p.size()][0] * p[i][1];
  return s;
}
wtPts wa3Scaled(const wtPts& p, double mpu) {
  wtPts r;
  r.reserve(p.size());
  for (const auto& q : p) r.push_back({q[0] * mpu, q[1] * mpu});
  return r;
}
using wa3Key = std::pair<int64_t, int64_t>;

// The sand of one step: meshes and vertex maps per kind, cached water values, the cap.
struct wa3SandB {
  wa3Out& o;
  const NewMeshFn& newMesh;
  std::array<std::shared_ptr<wsMesh>, 3> mesh;
  std::array<std::map<wa3Key, uint32_t>, 3> vert;
  std::map<wa3Key, std::array<double, 2>> wcache;
  wa3Clr clr;
  int64_t count = 0;
  wtPt uv0{0, 0}, org{0, 0};

  wa3SandB(wa3Out& ctx, const NewMeshFn& nm) : o(ctx), newMesh(nm), clr(wa3ClrGrid(ctx)) {}
  // Rounds to 1/1024 m, so that corners differing by a tiny clipping error can share one vertex.
  static wa3Key key(double x, double z) { return {w3RoundI(x * 1024), w3RoundI(z * 1024)}; }

  // Returns the shore distance, limited to 50 m either way, and the same distance less a wandering
  // offset; the sign of the second parts dry from wet. With noise at 0.5 the offset is 4 m, so a
  // point 3 m from the water gives -1 and is wet. A missing level counts as 50 m of dry land.
  std::array<double, 2> water(double x, double z) {
    const wa3Key k = key(x, z);
    auto it = wcache.find(k);
    if (it != wcache.end()) return it->second;
    auto [d, lvl] = o.water(x, z);
    if (std::isnan(lvl) || !std::isfinite(d)) d = 50;
    const double w = clampF(d, -50, 50);
    // Noise is taken at world coordinates, so the wet band runs on across tile borders.
    const double noise = m3F(2, 3701, x + org[0], z + org[1], 16777216, 16777216, 26);
    return wcache[k] = {w, w - (2.5 + 3 * noise)};
  }

  // Height and normal are weighted from the corners of the ground triangle P, N. K is twice its
  // signed area and must not be zero. A vertex already made at this place is reused with its first
  // height and normal.
  uint32_t vertex(int k, double x, double z, const std::array<std::array<float, 3>, 3>& P,
                  const std::array<std::array<float, 3>, 3>& N, double K) {
    if (!mesh[size_t(k)]) mesh[size_t(k)] = newMesh(kSandKinds[k].mesh);
    const wa3Key pk = key(x, z);
    auto it = vert[size_t(k)].find(pk);
    if (it != vert[size_t(k)].end()) return it->second;
    const double x0 = P[0][0], z0 = P[0][2], x1 = P[1][0], z1 = P[1][2], x2 = P[2][0], z2 = P[2][2];
    const double w0 = ((z1 - z2) * (x - x2) + (x2 - x1) * (z - z2)) / K;
    const double w1 = ((z2 - z0) * (x - x2) + (x0 - x2) * (z - z2)) / K;
    const double w2 = 1 - w0 - w1;
    const double y = w0 * P[0][1] + w1 * P[1][1] + w2 * P[2][1] + 0.06;
    std::array<double, 3> n{};
    for (size_t c = 0; c < 3; ++c) n[c] = w0 * N[0][c] + w1 * N[1][c] + w2 * N[2][c];
    const double len = std::max(1e-9, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
    const double rep = kSandKinds[k].repeat;
    const auto idx = uint32_t(mesh[size_t(k)]->addVert({float(x), float(y), float(z)},
                                                       {float(n[0] / len), float(n[1] / len), float(n[2] / len)},
                                                       {float((uv0[0] + x) / rep), float((uv0[1] + z) / rep)}));
    vert[size_t(k)][pk] = idx;
    return idx;
  }

  // Lays sand over the outline by cutting the ground triangles to it, so the sand follows the
  // mesh. skip drops pieces by their centre. A pitch ignores the water and stays dry.
  void region(const wtPts& outline, int kind, bool pitch, const std::function<bool(const wtPt&)>& skip) {
    const wa3Ground& gs = o.gs;
    if (!gs.m || outline.size() < 3) return;
    double minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
    for (const auto& p : outline)
      minX = std::min(minX, p[0]), minZ = std::min(minZ, p[1]), maxX = std::max(maxX, p[0]), maxZ = std::max(maxZ, p[1]);
    const wsMesh& gm = *gs.m;
    // A triangle can be listed in several index cells; visited keeps it from being laid twice.
    std::set<uint32_t> visited;
    const int64_t i0 = w3FloorI(minX / 4), i1 = w3FloorI(maxX / 4), j0 = w3FloorI(minZ / 4), j1 = w3FloorI(maxZ / 4);
    // The ground index covers the tile; cells past it hold nothing.
    const int64_t lim = w3FloorI(o.size / 4) + 2;
    for (int64_t i = std::max<int64_t>(i0, -2); i <= std::min(i1, lim); ++i)
      for (int64_t j = std::max<int64_t>(j0, -2); j <= std::min(j1, lim); ++j) {
        const auto* tris = gs.cell(i, j);
        if (!tris) continue;
        for (uint32_t e : *tris) {
          if (visited.count(e)) continue;
          if (count >= kWa3MaxSandTris) continue;
          visited.insert(e);
          std::array<std::array<float, 3>, 3> P{}, N{};
          for (size_t c = 0; c < 3; ++c) {
            const uint32_t v = gm.Idx[e + c];
            P[c] = gm.P[v];
            N[c] = v < gm.N.size() ? gm.N[v] : std::array<float, 3>{0, 1, 0};
          }
          const double tx0 = std::min({P[0][0], P[1][0], P[2][0]}), tx1 = std::max({P[0][0], P[1][0], P[2][0]});
          const double tz0 = std::min({P[0][2], P[1][2], P[2][2]}), tz1 = std::max({P[0][2], P[1][2], P[2][2]});
          if (tx1 < minX || tx0 > maxX || tz1 < minZ || tz0 > maxZ) continue;
          const double x0 = P[0][0], z0 = P[0][2], x1 = P[1][0], z1 = P[1][2], x2 = P[2][0], z2 = P[2][2];
          const double K = (x0 - x2) * (z1 - z2) + (z0 - z2) * (x2 - x1);
          if (std::abs(K) < 1e-9) continue;
          for (const auto& tri : wa3Tris(wa3ClipTri(outline, {x0, z0}, {x1, z1}, {x2, z2}))) {
            // The cap is tested before a clipped triangle and not before its pieces, so count may
            // end slightly above it.
            if (count >= kWa3MaxSandTris) break;
            const wtPt cen{(tri[0][0] + tri[1][0] + tri[2][0]) / 3, (tri[0][1] + tri[1][1] + tri[2][1]) / 3};
            if (skip && skip(cen)) continue;
            std::vector<wa3SV> corners;
            for (const auto& p : tri) {
              wa3SV sv;
              sv.p = p;
              const double c = clr.at(p[0], p[1]);
              if (pitch) {
                sv.f = {1, c, 1};
              } else {
                const auto w = water(p[0], p[1]);
                // The first value reaches zero 4 m into the water, the second is the clearance
                // from obstacles, and the third changes sign between dry and wet.
                sv.f = {w[0] + 4, c, w[1]};
              }
              corners.push_back(sv);
            }
            const auto poly = wa3Cut(wa3Cut(corners, 0, true), 1, true);
            if (poly.size() < 3) continue;
            std::vector<std::pair<int, std::vector<wa3SV>>> pieces;
            // Sand is parted into a dry and a wet piece along the same line; shingle stays whole.
            if (kind == 0) {
              pieces.push_back({0, wa3Cut(poly, 2, true)});
              pieces.push_back({1, wa3Cut(poly, 2, false)});
            } else {
              pieces.push_back({kind, poly});
            }
            for (const auto& [k, c] : pieces) {
              for (size_t j2 = 1; j2 + 1 < c.size(); ++j2) {
                const double cross = (c[j2 + 1].p[1] - c[0].p[1]) * (c[j2].p[0] - c[0].p[0]) -
                                     (c[j2 + 1].p[0] - c[0].p[0]) * (c[j2].p[1] - c[0].p[1]);
                // Slivers are skipped here, and the test on a, b and d catches corners that key
                // has merged into one vertex.
                if (std::abs(cross) < 1e-5) continue;
                const uint32_t a = vertex(k, c[0].p[0], c[0].p[1], P, N, K);
                const uint32_t b = vertex(k, c[j2].p[0], c[j2].p[1], P, N, K);
                const uint32_t d = vertex(k, c[j2 + 1].p[0], c[j2 + 1].p[1], P, N, K);
                if (a == b || b == d || a == d) continue;
                wsTriUp(*mesh[size_t(k)], a, b, d);
                ++count;
              }
            }
          }
        }
      }
  }
};
}  // namespace

void wa3SandCheck(const shell::Config&) {
  static std::once_flag once;
  std::call_once(once, [] { gWa3SandFlag.store(1); });
}
bool wa3SandFlag() { return gWa3SandFlag.load() != 0; }

// 512 is the picture's size; the mask wraps, so u = 1 gives the same grain as u = 0.
double wa3SandHashPx(uint32_t seed, double u, double v) {
  return wa3SandMix(wa3SandSum(seed, w3TruncI(u * 512) & 511, w3TruncI(v * 512) & 511));
}
double wa3SandHashCell(uint32_t seed, int64_t i, int64_t j) { return wa3SandMix(wa3SandSum(seed, i, j)); }

// Paints a picture on its first request and keeps it for the rest of the run; call_once lets
// several threads ask together. Kinds outside 0..2 are clamped.
const ddsImage& wa3SandPic(int kind) {
  static std::once_flag once[3];
  static ddsImage pics[3];
  const int k = std::clamp(kind, 0, 2);
  std::call_once(once[k], [k] {
    w3Img img = newW3Img(512, 512);
    img.fill(0, 0, 512, 512, k == 0 ? wa3PaintDry : k == 1 ? wa3PaintWet : wa3PaintShingle);
    pics[k] = img.nrgba();
  });
  return pics[k];
}

// Moves the waterside of an outline 6 m out, so the sand runs under the water and is then cut by
// region. The corner order is kept: a pushed point goes before the corner that ends a wet stretch
// and after the one that starts it.
wtPts wa3Out::sandRegion(const wtPts& p) const {
  if (p.size() < 3 || !w) return p;
  const size_t n = p.size();
  const double S = wa3Shoelace(p);
  const auto normal = [&](size_t a, size_t b) -> wtPt {
    const double dx = p[b][0] - p[a][0], dz = p[b][1] - p[a][1], L = std::hypot(dx, dz);
    if (!(L >= 1e-6)) return {0, 0};
    // The sign of the area tells which side is outside, whichever way the outline runs.
    return S > 0 ? wtPt{dz / L, -dx / L} : wtPt{-dz / L, dx / L};
  };
  std::vector<double> d(n);
  std::vector<char> wet(n);
  for (size_t i = 0; i < n; ++i) {
    const auto [sd, lvl] = water(p[i][0], p[i][1]);
    d[i] = sd;
    wet[i] = !std::isnan(lvl) && sd <= 1.5;
  }
  const auto push = [&](size_t i, wtPt v) -> std::pair<bool, wtPt> {
    const double l = std::hypot(v[0], v[1]);
    // Normals that nearly cancel, as at a thin spit, give no usable direction.
    if (l < 0.3) return {false, p[i]};
    const wtPt q{p[i][0] + v[0] / l * 6, p[i][1] + v[1] / l * 6};
    const auto [sd, lvl] = water(q[0], q[1]);
    // A push counts just when it gains more than 2.4 m toward or into the water and ends outside
    // the outline: a corner at 1 m must land below -1.4.
    if (!std::isnan(lvl) && sd < d[i] - 2.4 && !wl3InPoly(p, q)) return {true, q};
    return {false, p[i]};
  };
  wtPts out;
  for (size_t i = 0; i < n; ++i) {
    const size_t pv = (i + n - 1) % n, nx = (i + 1) % n;
    if (!wet[i] || (!wet[pv] && !wet[nx])) {
      out.push_back(p[i]);
    } else if (wet[pv] && wet[nx]) {
      const wtPt a = normal(pv, i), b = normal(i, nx);
      out.push_back(push(i, {a[0] + b[0], a[1] + b[1]}).second);
    } else if (wet[pv]) {
      const auto [ok, q] = push(i, normal(pv, i));
      if (ok) out.push_back(q);
      out.push_back(p[i]);
    } else {
      out.push_back(p[i]);
      const auto [ok, q] = push(i, normal(i, nx));
      if (ok) out.push_back(q);
    }
  }
  return out;
}

// Beaches come first, because pitches and natural sand test against their outlines to avoid
// doubled sand.
void wa3Out::sand(wl2Out& out, const NewMeshFn& newMesh) {
  if (!gs.m) return;
  const auto sport = [](const wtGreenIn& g) {
    return g.K == "pitch" && g.Pts.size() >= 3 && beachSports().count(g.S) > 0;
  };
  bool any = false;
  if (t.WX)
    for (const auto& b : t.WX->Beach) any = any || b.P.size() >= 3;
  for (const auto& g : t.Green) any = any || sport(g);
  if (!any) return;
  wa3SandB sb(*this, newMesh);
  sb.org = {double(t.X) * size, double(t.Y) * size};
  // 14080 m is a whole number of repeats for the three kinds (2816 x 5, 3200 x 4.4, 3520 x 4), so
  // the texture fits across tiles while the coordinates stay small enough for float.
  sb.uv0 = {std::fmod(sb.org[0], 14080), std::fmod(sb.org[1], 14080)};
  std::vector<wtPts> beaches;
  if (t.WX)
    for (const auto& b : t.WX->Beach) {
      if (b.P.size() < 3 || b.P.size() > kMaxSplitPieces) continue;
      beaches.push_back(wa3Scaled(b.P, mpu));
      sb.region(sandRegion(beaches.back()), wa3Shingly(b.K) ? 2 : 0, false, nullptr);
    }
  const auto inBeach = [&](const wtPt& q) {
    for (const auto& b : beaches)
      if (wl3InPoly(b, q)) return true;
    return false;
  };
  for (const auto& g : t.Green) {
    if (!sport(g) || g.Pts.size() > kMaxSplitPieces) continue;
    const wtPts p = wa3Scaled(g.Pts, mpu);
    wtPt mean{0, 0};
    for (const auto& q : p) mean[0] += q[0] / double(p.size()), mean[1] += q[1] / double(p.size());
    if (inBeach(mean)) continue;
    sb.region(p, 0, true, nullptr);
    ++stats["sandPitches"];
  }
  if (t.LX && (!beaches.empty() || !t.Sea.empty()) && w) {
    for (const auto& a : t.LX->Nat) {
      if ((a.K != "sand" && a.K != "shingle") || a.P.size() < 3 || a.P.size() > kMaxSplitPieces) continue;
      const wtPts p = wa3Scaled(a.P, mpu);
      // Half the shoelace sum is the area, so areas over 25 ha are skipped.
      if (std::abs(wa3Shoelace(p)) / 2 > 250000) continue;
      // Limits the tests to 47 corners at most: 100 corners give a step of 4 and 25 tests.
      const size_t n = p.size(), s = std::max<size_t>(1, n / 24);
      bool nearWater = false;
      for (size_t i = 0; i < n && !nearWater; i += s) {
        const auto [sd, lvl] = water(p[i][0], p[i][1]);
        if (!std::isnan(lvl) && sd < 40) nearWater = true;
        for (const auto& b : beaches) {
          if (nearWater) break;
          // wl3DistSeg takes an open line, so the first point is added again to include the
          // closing edge.
          wtPts ring = b;
          ring.push_back(b.front());
          if (wl3InPoly(b, p[i]) || wl3DistSeg(ring, p[i]).d < 25) nearWater = true;
        }
      }
      if (!nearWater) continue;
      sb.region(p, a.K == "shingle" ? 2 : 0, false, inBeach);
      ++stats["sandNature"];
    }
  }
  const bool flag = wa3SandFlag();
  for (int k = 0; k < 3; ++k) {
    const auto& m = sb.mesh[size_t(k)];
    if (!m || m->Idx.empty()) continue;
    wl2Node n;
    n.mesh = m, n.tex = kSandKinds[k].tex, n.normal = kSandKinds[k].normal, n.spec = kSandKinds[k].spec, n.clip = 1700;
    // With the flag set, the painted picture replaces the texture, and the normal map that belongs
    // to that texture is dropped.
    if (flag) {
      n.tex = std::string(kSandKinds[k].pic) + ".dds";
      n.normal.clear();
      out.texs[kSandKinds[k].pic] = wa3SandPic(k);
    }
    out.nodes.push_back(std::move(n));
  }
  stats["sandTris"] = sb.count;
}

}  // namespace ov::tile
