/*
 * Adds the greenery of a ground tile: a grass line for the tile's XML, a lawn mesh draped on the
 * height grid, and flower beds with pots. The entry point checks its gates, then builds one
 * context that scales roads, buildings and water to metres, files roads and buildings in a coarse
 * grid and decodes the ground picture. The later steps read that context without changing it,
 * asking it whether a point is grassy, near a road, in a building or in water. Results collect in
 * the shared output as nodes, textures and XML lines.
 */
#include "world/tile/ground/greens.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "world/tile/kit/ground.h"
#include "world/tile/ground/cover.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
// Tiles past this edge are left alone, as by the ground stage.
constexpr double kGreensMaxEdge = 20000;
constexpr double kGreensCell = 32;

// Files index i under every 32 m cell its box meets, within the tile grown by one cell,
// so a record with far-off coordinates costs no more than one the size of the tile.
void greensFile(std::map<wgKey, std::vector<size_t>>& grid, const std::array<double, 4>& b, double size, size_t i) {
  // For a 300 m tile, 300 / 32 floors to 9, so hi is 10 and the cells run from -1 to 10, twelve a
  // side. A box wholly west of the tile ends with x1 below x0 and is filed nowhere.
  const int64_t hi = w3FloorI(size / kGreensCell) + 1;
  const int64_t x0 = std::max<int64_t>(w3FloorI(b[0] / kGreensCell), -1), y0 = std::max<int64_t>(w3FloorI(b[1] / kGreensCell), -1);
  const int64_t x1 = std::min(w3FloorI(b[2] / kGreensCell), hi), y1 = std::min(w3FloorI(b[3] / kGreensCell), hi);
  for (int64_t y = y0; y <= y1; ++y)
    for (int64_t x = x0; x <= x1; ++x) grid[{x, y}].push_back(i);
}
// Null when nothing was filed under the point's cell, which callers take as nothing nearby.
const std::vector<size_t>* greensCell(const std::map<wgKey, std::vector<size_t>>& grid, double x, double y) {
  auto it = grid.find({w3FloorI(x / kGreensCell), w3FloorI(y / kGreensCell)});
  return it == grid.end() ? nullptr : &it->second;
}
bool greensInBox(const std::array<double, 4>& b, double pad, double x, double y) {
  return x >= b[0] - pad && x <= b[2] + pad && y >= b[1] - pad && y <= b[3] + pad;
}
}  // namespace

// Even-odd test: each edge crossed to the right of the point flips the answer. Comparing both ends
// with the same strict < counts a shared corner once and skips level edges, so the division never
// meets a zero height. An empty outline gives false.
bool wgInPoly(const std::vector<wl2P>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto& a = poly[j];
    const auto& b = poly[i];
    if ((y < a[1]) != (y < b[1]) && x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1])) in = !in;
  }
  return in;
}

std::array<double, 4> wgBox(const std::vector<wl2P>& poly, double pad) {
  const double inf = std::numeric_limits<double>::infinity();
  std::array<double, 4> b{inf, inf, -inf, -inf};
  for (const auto& p : poly)
    b = {std::min(b[0], p[0]), std::min(b[1], p[1]), std::max(b[2], p[0]), std::max(b[3], p[1])};
  // An empty outline keeps its inverted infinite box, which no point can lie in.
  if (poly.empty()) return b;
  return {b[0] - pad, b[1] - pad, b[2] + pad, b[3] + pad};
}

wgCtx wgNewCtx(const wtTileIn& t, const wtGround& g, double mpu) {
  wgCtx c;
  // The context borrows t and g by pointer, so both must outlive it.
  c.t = &t, c.g = &g, c.size = t.Units * mpu;
  try {
    c.img = decodeGroundJPEG(t.Img);
  } catch (const std::exception&) {
    c.img.reset();  // no picture: nothing is grassy
  }
  for (const auto& r : t.Roads) {
    // Written as a negated range so that a NaN width is refused too.
    if (r.Pts.size() < 2 || !(r.Width > 0 && r.Width <= 60)) continue;
    wgRoad w;
    for (const auto& p : r.Pts) w.p.push_back({p[0] * mpu, p[1] * mpu});
    w.hw = r.Width / 2;
    w.b = wgBox(w.p, w.hw + 4);
    // Filed before the push, so the current count is the index this road is about to get.
    greensFile(c.rb, w.b, c.size, c.roads.size());
    c.roads.push_back(std::move(w));
  }
  for (const auto& b : t.Bld) {
    if (b.Pts.size() < 3) continue;
    wgBld w;
    for (const auto& p : b.Pts) w.poly.push_back({p[0] * mpu, p[1] * mpu});
    double s = 0;
    for (size_t i = 0; i < w.poly.size(); ++i) {
      const auto& p = w.poly[i];
      const auto& q = w.poly[(i + 1) % w.poly.size()];
      s += p[0] * q[1] - p[1] * q[0];
    }
    // s is twice the signed area. The square (20,20), (20,30), (30,30), (30,20) sums to -200, so
    // it is reversed and its area is 100.
    if (s < 0) std::reverse(w.poly.begin(), w.poly.end());
    w.area = std::fabs(s) / 2, w.kind = b.Kind, w.lv = b.Levels, w.h = b.Height;
    w.b = wgBox(w.poly, 1.5);
    greensFile(c.bb, w.b, c.size, c.blds.size());
    c.blds.push_back(std::move(w));
  }
  for (const auto& w : t.Water) {
    if (w.Pts.size() < 3) continue;
    std::vector<wl2P> p;
    for (const auto& q : w.Pts) p.push_back({q[0] * mpu, q[1] * mpu});
    c.water.push_back(std::move(p));
  }
  return c;
}

double wgCtx::roadGap(double x, double y) const {
  double best = std::numeric_limits<double>::infinity();
  if (const auto* l = greensCell(rb, x, y))
    for (size_t i : *l)
      if (greensInBox(roads[i].b, 0, x, y)) best = std::min(best, wl2Dist(roads[i].p, x, y) - roads[i].hw);
  return best;
}

// Scans the whole road list, because r may reach well past the 4 m margin the grid was filed with.
// r only widens the box test, so the gap returned can exceed it: with r = 5, a point 10 m from the
// middle of a 6 m road gives 7. No road gives -1 and infinity.
std::pair<int, double> wgCtx::nearRoad(double r, double x, double y) const {
  int k = -1;
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < roads.size(); ++i) {
    if (!greensInBox(roads[i].b, r, x, y)) continue;
    const double d = wl2Dist(roads[i].p, x, y) - roads[i].hw;
    if (d < best) best = d, k = int(i);
  }
  return {k, best};
}

bool wgCtx::inBuilding(double m, double x, double y) const {
  const auto* l = greensCell(bb, x, y);
  if (!l) return false;
  for (size_t i : *l) {
    const wgBld& b = blds[i];
    if (!greensInBox(b.b, m, x, y)) continue;
    if (wgInPoly(b.poly, x, y)) return true;
    if (m > 0) {
      std::vector<wl2P> ring = b.poly;
      // Closing the ring brings the wall from the last corner back to the first into the distance.
      ring.push_back(ring.front());
      if (wl2Dist(ring, x, y) < m) return true;
    }
  }
  return false;
}

bool wgCtx::grassy(double x, double y) const {
  if (!img || img->W <= 0 || img->H <= 0 || !(size > 0)) return false;
  const double fx = std::trunc(x / size * img->W), fy = std::trunc(y / size * img->H);
  if (!(fx >= 0 && fy >= 0 && fx < img->W && fy < img->H)) return false;
  const uint8_t* p = img->at(int(fx), int(fy));
  const int R = p[0], G = p[1], B = p[2];
  // Mid-bright green that leads red by 4 and blue by 18 or more; (80, 130, 60) passes with leads
  // of 50 and 70.
  return G >= 95 && G - R >= 4 && G - B >= 18 && G < 200;
}

// Picks the wall of at least 4 m whose midpoint has the smallest road gap. Index e means the wall
// from corner e to the next, wrapping at the end; -1 with infinity when no wall qualifies.
std::pair<int, double> wgCtx::frontWall(const wgBld& b) const {
  int e = -1;
  double best = std::numeric_limits<double>::infinity();
  const size_t n = b.poly.size();
  for (size_t i = 0; i < n; ++i) {
    const wl2P& p = b.poly[i];
    const wl2P& q = b.poly[(i + 1) % n];
    if (std::hypot(q[0] - p[0], q[1] - p[1]) < 4) continue;
    const auto [k, d] = nearRoad(60, (p[0] + q[0]) / 2, (p[1] + q[1]) / 2);
    if (k >= 0 && d < best) best = d, e = int(i);
  }
  return {e, best};
}

bool wgCtx::inWater(double x, double y) const {
  return std::any_of(water.begin(), water.end(), [&](const std::vector<wl2P>& w) { return wgInPoly(w, x, y); });
}

bool wgCtx::freeB(double road, double bld, double x, double y) const {
  return x > 0.5 && x < size - 0.5 && y > 0.5 && y < size - 0.5 && roadGap(x, y) > road && !inBuilding(bld, x, y) &&
         !inWater(x, y);
}

std::string wgGrassLine(const wgCtx& c) {
  // Offsets of 1.8 m stay just inside a 4 m cell, whose half is 2 m.
  static const double kOff[4][2] = {{-1.8, -1.8}, {1.8, -1.8}, {1.8, 1.8}, {-1.8, 1.8}};
  return wg3GrassRuns(c.size, 4, [&](double cx, double cy) {
    if (!c.grassy(cx, cy)) return false;
    for (const auto& o : kOff)
      if (!c.grassy(cx + o[0], cy + o[1])) return false;
    return c.roadGap(cx, cy) > 5.6 && !c.inBuilding(4, cx, cy) && !c.inWater(cx, cy);
  });
}

ddsImage wgLawnTexture() {
  ddsImage img(128, 128);
  for (int i = 0; i < 128; ++i)
    for (int j = 0; j < 128; ++j) {
      // Both angles make one full turn over 128 pixels, so the wave pattern meets itself at the
      // sheet's edges.
      const double a = 2 * M_PI * i / 128, b = 2 * M_PI * j / 128;
      const double w = 0.5 * std::sin(std::cos(a) + 2 * b) + 0.5 * std::cos(std::sin(2 * b) + 3 * a);
      const double f = wtNoise(j, i, 41) - 0.5;
      double R = 84 + 18 * f + 8 * w, G = 118 + 26 * f + 12 * w, B = 56 + 10 * f + 4 * w;
      if (wtNoise(j, i, 43) > 0.86) R += 14, G += 20, B += 6;
      uint8_t* p = img.at(j, i);
      p[0] = clampU8(R), p[1] = clampU8(G), p[2] = clampU8(B), p[3] = 255;
    }
  return img;
}

void wgLawnCover(const wgCtx& c, const NewMeshFn& get, wl2Out& out) {
  const wtGround& g = *c.g;
  const int64_t N = g.n;
  if (N < 2 || g.h.size() < size_t(N * N)) return;
  std::vector<char> lawn(size_t(N * N));
  for (int64_t r = 0; r < N; ++r)
    for (int64_t k = 0; k < N; ++k) {
      const double x = double(k) * g.cell, y = double(r) * g.cell;
      // The picture lookup refuses a point exactly on the far edge, so the last row and column are
      // sampled 1 cm inside.
      lawn[size_t(r * N + k)] = c.grassy(std::min(x, c.size - 0.01), std::min(y, c.size - 0.01)) && c.roadGap(x, y) > 0.3;
    }
  auto m = get("lawn");
  std::map<int64_t, uint32_t> vert;
  // Makes a grid point's vertex on first use and hands back the same index afterwards, so
  // neighbouring triangles share it.
  auto v = [&](int64_t k, int64_t r) {
    const int64_t id = k + r * N;
    auto it = vert.find(id);
    if (it != vert.end()) return it->second;
    auto h = [&](int64_t kk, int64_t rr) { return g.h[size_t(std::clamp<int64_t>(rr, 0, N - 1) * N + std::clamp<int64_t>(kk, 0, N - 1))]; };
    // Slopes span both neighbours, or one at the border; N of at least 2 keeps the span above
    // zero.
    const int64_t k0 = std::max<int64_t>(k - 1, 0), k1 = std::min(k + 1, N - 1), r0 = std::max<int64_t>(r - 1, 0), r1 = std::min(r + 1, N - 1);
    const double dx = (h(k1, r) - h(k0, r)) / (double(k1 - k0) * g.cell), dy = (h(k, r1) - h(k, r0)) / (double(r1 - r0) * g.cell);
    const double L = std::sqrt(dx * dx + 1 + dy * dy);
    // Lifted 4 cm above the ground heights; the texture repeats every 2 m.
    const uint32_t i = uint32_t(m->addVert({float(double(k) * g.cell), float(h(k, r) + 0.04), float(double(r) * g.cell)},
                                           {float(-dx / L), float(1 / L), float(-dy / L)},
                                           {float(0.5 * double(k) * g.cell), float(0.5 * double(r) * g.cell)}));
    vert[id] = i;
    return i;
  };
  auto is = [&](int64_t k, int64_t r) { return lawn[size_t(r * N + k)] != 0; };
  for (int64_t r = 0; r + 1 < N; ++r)
    for (int64_t k = 0; k + 1 < N; ++k) {
      // Each half of a cell needs only its own three corners, so losing one corner off the shared
      // diagonal still leaves a triangle. Both halves are wound to face up, like the normals.
      if (is(k, r) && is(k + 1, r + 1) && is(k + 1, r))
        for (uint32_t i : {v(k, r), v(k + 1, r + 1), v(k + 1, r)}) m->Idx.push_back(i);
      if (is(k, r) && is(k, r + 1) && is(k + 1, r + 1))
        for (uint32_t i : {v(k, r), v(k, r + 1), v(k + 1, r + 1)}) m->Idx.push_back(i);
    }
  if (m->Idx.empty()) return;
  wl2Node n;
  n.mesh = m, n.tex = "lawn.dds", n.spec = "0.1 1 0", n.clip = 350;
  out.nodes.push_back(std::move(n));
  out.texs["lawn"] = wgLawnTexture();
}

void wl2Green(wtTileIn& t, wtGround& g, const NewMeshFn& get, wl2Out& out, double mpu) {
  auto it = t.BaseTex.find("_green");
  if (it == t.BaseTex.end() || it->second != "1" || !get) return;
  const double edge = t.Units * mpu;
  if (!(edge > 0 && edge <= kGreensMaxEdge)) return;
  const wgCtx ctx = wgNewCtx(t, g, mpu);
  // Flower beds below are made at every detail; only the grass line and lawn depend on this test.
  if (t.V < 2 || t.detail() < 3) {
    out.xmlMore.push_back(wgGrassLine(ctx));
    wgLawnCover(ctx, get, out);
  }
  auto m = get("flowerBeds");
  std::vector<std::string> pots;
  wgFlowers(ctx, *m, pots);
  if (!m->P.empty()) {
    wl2Node n;
    n.mesh = m, n.tex = "flowerbed.dds", n.spec = "0.08 1 0", n.clip = 260;
    out.nodes.push_back(std::move(n));
    out.texs["flowerbed"] = wgFlowerTexture();
  }
  out.xmlMore.insert(out.xmlMore.end(), pots.begin(), pots.end());
}

}  // namespace ov::tile
