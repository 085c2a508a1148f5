/*
 * Scatters rocks over a mountain tile and turns them into at most two mesh nodes. Candidates come
 * from two passes, a 5 m grid for slopes and a 2 m grid for road verges, and are sorted by
 * priority before the caps cut the list. Placement reads the slope data, pixel classes, road
 * distances and masks in the ground raster, so lx3GroundPass has to fill in the slope data and its
 * classes first. Sizes, shapes and positions come from hashes, which makes a repeated run give the
 * same rocks.
 */
#include "world/tile/ground/boulders.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/climate.h"
#include "world/tile/ground/cover.h"
#include "world/tile/kit/lonlat.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/slope.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
using RockV = std::array<double, 3>;
RockV rockSub(const RockV& a, const RockV& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
RockV rockCross(const RockV& a, const RockV& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double rockDot(const RockV& a, const RockV& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector comes back unchanged instead of dividing by zero.
RockV rockNorm(const RockV& a) {
  const double L = std::sqrt(rockDot(a, a));
  return L > 0 ? RockV{a[0] / L, a[1] / L, a[2] / L} : a;
}

// A rock that may be built: plan position, width s, height h, shape seed and priority. Lower
// priorities are built first.
struct RockCand {
  double x, z, s, h;
  int64_t seed;
  double pri;
};
}  // namespace

lx3Geom lx3RockGeom(int64_t seed, bool subdivide) {
  const double p = 1.618033988749895;
  lx3Geom g;
  g.v = {{-1, p, 0}, {1, p, 0}, {-1, -p, 0}, {1, -p, 0}, {0, -1, p}, {0, 1, p},
         {0, -1, -p}, {0, 1, -p}, {p, 0, -1}, {p, 0, 1}, {-p, 0, -1}, {-p, 0, 1}};
  for (auto& v : g.v) v = rockNorm(v);
  g.f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
         {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
         {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  if (subdivide) {
    std::map<std::pair<int, int>, int> mid;
    // Returns the index of an edge's midpoint, made once per edge. The sorted key lets both
    // neighbouring faces share it; two copies would get different radii below and open a crack.
    // The 30 edges add 30 vertices to the first 12.
    auto m = [&](int a, int b) {
      const auto key = std::minmax(a, b);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      // These references point into g.v and dangle once push_back reallocates, so they must not be
      // used after it.
      const RockV& A = g.v[size_t(a)];
      const RockV& B = g.v[size_t(b)];
      g.v.push_back(rockNorm({(A[0] + B[0]) / 2, (A[1] + B[1]) / 2, (A[2] + B[2]) / 2}));
      return mid[key] = int(g.v.size() - 1);
    };
    std::vector<std::array<int, 3>> f;
    for (const auto& [a, b, c] : g.f) {
      const int ab = m(a, b), bc = m(b, c), ca = m(c, a);
      f.push_back({a, ab, ca}), f.push_back({b, bc, ab}), f.push_back({c, ca, bc}), f.push_back({ab, bc, ca});
    }
    g.f = std::move(f);
  }
  for (size_t i = 0; i < g.v.size(); ++i) {
    // Radii run from 0.78 to 1.12, and about 18 % of the vertices are pulled in by a further
    // fifth, which breaks up the round outline.
    double k = 0.78 + 0.34 * m3H(seed, int64_t(i), 4101);
    if (m3H(seed, int64_t(i), 4102) < 0.18) k *= 0.8;
    for (auto& c : g.v[i]) c *= k;
  }
  return g;
}

// Appends the rock's visible faces to m. Vertices are placed along three axes U, R and T around
// the centre C, then each face is oriented, tested against the terrain and textured on its own.
void lx3AddRock(wsMesh& m, const wtGround& g, double x, double z, double width, double height, double yaw,
                int64_t seed, bool subdivide, bool octa, std::array<double, 3> n) {
  lx3Geom geo;
  if (octa) {
    geo.v = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (size_t i = 0; i < 6; ++i)
      for (auto& c : geo.v[i]) c *= 0.75 + 0.4 * m3H(seed, int64_t(i), 4128);
    geo.f = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0}, {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}};
  } else {
    geo = lx3RockGeom(seed, subdivide);
  }
  // The rock leans halfway between upright and the ground normal: on a 45° slope its axis tilts
  // 22.5°.
  const RockV U = rockNorm({n[0] / 2, (n[1] + 1) / 2, n[2] / 2});
  RockV R{std::cos(yaw), 0, std::sin(yaw)};
  const double ru = rockDot(R, U);
  // Removes the part of R along U, so that the axes are perpendicular and the rock isn't sheared.
  R = rockNorm({R[0] - U[0] * ru, R[1] - U[1] * ru, R[2] - U[2] * ru});
  const RockV T = rockCross(U, R);
  const double ground = g.at(x, z);
  // For a height of 1 the centre lies 0.14 above ground, so a vertex of radius 1 on the axis
  // reaches 0.36 below it or 0.64 above on level ground.
  const RockV C{x, ground + 0.5 * height - 0.36 * height, z};
  const double e = 0.75 + 0.25 * m3H(seed, 0, 4103);
  std::vector<RockV> P;
  P.reserve(geo.v.size());
  for (const auto& v : geo.v) {
    const double a = v[0] * width / 2, b = v[1] * height / 2, c = v[2] * width / 2 * e;
    P.push_back({C[0] + R[0] * a + U[0] * b + T[0] * c, C[1] + R[1] * a + U[1] * b + T[1] * c,
                 C[2] + R[2] * a + U[2] * b + T[2] * c});
  }
  for (const auto& f : geo.f) {
    RockV p0 = P[size_t(f[0])], p1 = P[size_t(f[1])], p2 = P[size_t(f[2])];
    RockV N = rockCross(rockSub(p1, p0), rockSub(p2, p0));
    if (std::sqrt(rockDot(N, N)) < 1e-9) continue;
    N = rockNorm(N);
    const RockV mid{(p0[0] + p1[0] + p2[0]) / 3, (p0[1] + p1[1] + p2[1]) / 3, (p0[2] + p1[2] + p2[2]) / 3};
    // Turns an inward normal outward and swaps two corners, keeping the winding in step with the
    // normal.
    if (rockDot(rockSub(mid, C), N) < 0) N = {-N[0], -N[1], -N[2]}, std::swap(p1, p2);
    auto buried = [&](const RockV& p) { return p[1] < g.at(p[0], p[2]) - 0.05; };
    // A face is dropped only if all three corners lie more than 5 cm under the terrain; one
    // exposed corner keeps it.
    if (buried(p0) && buried(p1) && buried(p2)) continue;
    const std::array<float, 3> nf{float(N[0]), float(N[1]), float(N[2])};
    const double ax = std::fabs(N[0]), ay = std::fabs(N[1]), az = std::fabs(N[2]);
    for (const RockV* p : {&p0, &p1, &p2}) {
      const RockV& q = *p;
      std::array<float, 2> uv;
      // Projects the texture along the normal's largest axis, one repeat per 16 m, so steep sides
      // don't smear.
      if (ay >= ax && ay >= az)
        uv = {float(q[0] / 16), float(q[2] / 16)};
      else if (ax >= az)
        uv = {float(q[2] / 16), float(-q[1] / 16)};
      else
        uv = {float(q[0] / 16), float(-q[1] / 16)};
      m.Idx.push_back(uint32_t(m.addVert({float(q[0]), float(q[1]), float(q[2])}, nf, uv)));
    }
  }
}

// Returns the number of rocks passed to lx3AddRock. If the slope data, raster or getter is
// unusable it returns 0 and leaves out untouched.
int lx3Boulders(const wtTileIn& t, const wtGround& g, wg3Ground& w, const NewMeshFn& newMesh, wl2Out& out,
                double mpu) {
  if (!w.sl || !w.sl->mtn || w.S <= 0 || !newMesh) return 0;
  const int64_t S = w.S;
  const size_t NN = size_t(S) * size_t(S);
  if (w.cls.size() < NN || w.rd.size() < NN || w.mask.size() < NN) return 0;
  const lx3Slope& sl = *w.sl;
  const lx3Terr terr = lx3TerrOf(g, t.HMin);
  const double size = w.size;
  auto pix = [&](double x, double z) {
    const int64_t c = std::clamp<int64_t>(w3TruncI(w.px * x), 0, S - 1), r = std::clamp<int64_t>(w3TruncI(w.px * z), 0, S - 1);
    return size_t(r * S + c);
  };
  // Tests a rock of radius r: 1 m clear of the tile border, more than 0.6 m clear of the road, on
  // an unmasked pixel and 0.4 m away from paved triangles.
  auto fits = [&](double x, double z, double r) {
    if (!(x >= 1 + r && x <= size - r - 1 && z >= 1 + r && z <= size - r - 1)) return false;
    const size_t p = pix(x, z);
    if (!(double(w.rd[p]) > 0.6 + r) || w.mask[p] != 0) return false;
    return !(w.pv && !w.pv->tris.empty() && w.pv->near(x, z, r + 0.4));
  };
  std::vector<RockCand> cands;
  auto add = [&](double x, double z, double s, double h, int64_t seed) {
    // Slope foot and size lower the priority value, so big blocks below rock faces tend to survive
    // the caps. The size bonus stops growing at 3 m.
    cands.push_back({x, z, s, h, seed, m3H(seed, 77, 4120) - 0.5 * sl.at(x, z)[1] - 0.15 * std::min(s, 3.0)});
  };

  const int64_t cells = w3TruncI(size / 5);
  for (int64_t i = 0; i < cells; ++i)
    for (int64_t j = 0; j < cells; ++j) {
      const double x = (double(j) + 0.15 + 0.7 * m3H(j, i, 4105)) * 5, z = (double(i) + 0.15 + 0.7 * m3H(j, i, 4106)) * 5;
      const double wx = double(t.X) * size + x, wz = double(t.Y) * size + z;
      // Wraps like the game's own integer arithmetic for positions far beyond any tile.
      const int64_t V = int64_t(uint64_t(w3FloorI(wx)) * 7919u + uint64_t(w3FloorI(wz)));
      const double S5 = m3H(w3FloorI(wx / 5), w3FloorI(wz / 5), 4107);
      const auto sv = sl.at(x, z);
      const double rock = sv[0], foot = sv[1], steep = 1 - terr.at(x, z)[1];
      const int cls = w.cls[pix(x, z)];
      if (cls == 9 || (foot > 0.45 && rock < 0.5 && steep < 0.35) || (rock >= 0.5 && steep < 0.42 && S5 < 0.3)) {
        if (S5 > 0.8) continue;
        const double k = m3H(V, 2, 4108);
        // Squaring the hash favours small blocks: 0.5 gives 1.05 m in a range of 0.6 to 2.4 m. The
        // next two lines can replace this size near a slope foot, the later one winning.
        double s = 0.6 + 1.8 * k * k;
        if (foot > 0.55 && m3H(V, 3, 4109) < 0.3) s = 2 + 2.5 * m3H(V, 4, 4110);
        if (foot > 0.75 && steep < 0.32 && m3H(V, 12, 4121) < 0.035) s = 4 + 4 * m3H(V, 13, 4122);
        if (fits(x, z, 0.55 * s)) add(x, z, s, (0.5 + 0.3 * m3H(V, 5, 4111)) * s, V);
        // Smaller stones around the block, tried even if the block itself didn't fit. With foot 1
        // and a hash of 0.9 this is 6 + 1 = 7; with foot 0 it is 1 or 2.
        const int64_t count = w3TruncI((foot + 0.4) * 5 * m3H(V, 6, 4112)) + 1;
        for (int64_t q = 0; q < count; ++q) {
          const double th = 2 * M_PI * m3H(V, q + 20, 4113), d = 0.6 * s + 0.4 + 1.8 * m3H(V, q + 30, 4114);
          const double sx = x + std::cos(th) * d, sz = z + std::sin(th) * d;
          const double s2 = (0.25 + 0.55 * m3H(V, q + 40, 4123)) * std::min(2.2, 0.35 * s + 0.6);
          if (fits(sx, sz, 0.55 * s2))
            add(sx, sz, s2, (0.55 + 0.25 * m3H(V, q + 50, 4124)) * s2, int64_t(31 * uint64_t(V) + uint64_t(q) + 1));
        }
      } else if ((cls == 1 || cls == 2 || cls == 4) && steep > 0.06 && steep < 0.25 &&
                 S5 <= 0.03 * rock + 0.16 * w3Smooth(0.06, 0.16, steep)) {
        // Lone, flatter blocks on moderate slopes, with up to two companions set outside the
        // block's own radius.
        const double s = 1.5 + 3.5 * m3H(V, 9, 4115);
        if (fits(x, z, 0.55 * s)) add(x, z, s, 0.38 * s, V);
        const int64_t count = w3TruncI(3 * m3H(V, 10, 4125));
        for (int64_t q = 0; q < count; ++q) {
          const double th = 2 * M_PI * m3H(V, q + 60, 4126), d = 1 + 0.7 * s;
          const double sx = x + std::cos(th) * d, sz = z + std::sin(th) * d;
          const double s2 = (0.35 + 0.4 * m3H(V, q + 70, 4127)) * s;
          if (fits(sx, sz, 0.55 * s2)) add(sx, sz, s2, 0.4 * s2, int64_t(37 * uint64_t(V) + uint64_t(q) + 1));
        }
      }
    }

  const int64_t vcells = w3TruncI(size / 2);
  for (int64_t p = 0; p < vcells; ++p)
    for (int64_t q = 0; q < vcells; ++q) {
      const double x = (double(q) + m3H(q, p, 4116)) * 2, z = (double(p) + m3H(q, p, 4117)) * 2;
      const size_t px = pix(x, z);
      const double rd = w.rd[px];
      // Verge stones need a bare pixel 0.6 to 2.5 m from the road, and about a tenth of such cells
      // get one.
      if (rd < 0.6 || rd > 2.5 || w.mask[px] != 0 || m3H(q, p, 4118) > 0.1) continue;
      const double r = 0.15 + 0.3 * m3H(q, p, 4119);
      if (w.pv && !w.pv->tris.empty() && w.pv->near(x, z, r + 0.3)) continue;
      if (x < 1 || z < 1 || x > size - 1 || z > size - 1) continue;
      add(x, z, r, 0.6 * r, p + 65537 * q);
    }

  // Equal priorities keep their list order, so the result never depends on the sort.
  std::stable_sort(cands.begin(), cands.end(), [](const RockCand& a, const RockCand& b) { return a.pri < b.pri; });
  const double half = size / 2;
  // The climate at the tile centre picks the rock colour for the whole tile.
  const bool red = lx3ClimAt(lx3LonLat(t, mpu, half, half).first, lx3LonLat(t, mpu, half, half).second).red > 0.5;
  const std::string small = red ? "rocksR3" : "rocks3";
  std::shared_ptr<wsMesh> meshS, meshB;
  int built = 0, big = 0;
  for (const auto& c : cands) {
    if (built >= kLx3MaxRocks) break;
    const bool isBig = c.s >= 1.2;
    // Skips instead of stopping, so smaller rocks further down the list can still use the
    // remaining total.
    if (isBig && big >= kLx3MaxBigRocks) continue;
    auto& m = isBig ? meshB : meshS;
    if (!m) m = newMesh(isBig ? small + "c" : small);
    // Detail follows width: 80 faces from 2.2 m, 8 below 0.75 m and 20 between.
    lx3AddRock(*m, g, c.x, c.z, c.s, c.h, 2 * M_PI * m3H(c.seed, 1, 4104), c.seed, c.s >= 2.2, c.s < 0.75,
               terr.nAt(c.x, c.z));
    ++built;
    big += isBig;
  }
  const int cls = red ? 8 : 7;
  const std::string tex = "lawn3_" + std::to_string(cls);
  if (!out.texs.count(tex)) out.texs[tex] = wg3SmallTexture(cls);
  for (auto [m, bigOne] : {std::pair{meshS, false}, std::pair{meshB, true}}) {
    // A mesh whose faces were all buried gets no node.
    if (!m || m->Idx.size() < 3) continue;
    wl2Node n;
    n.mesh = m, n.tex = tex + ".dds", n.spec = "0.12 1 0", n.shadows = true;
    n.isStatic = bigOne, n.clip = bigOne ? 1000 : 700;
    out.nodes.push_back(std::move(n));
  }
  return built;
}

}  // namespace ov::tile
