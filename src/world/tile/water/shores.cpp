// Shore structures: every entry of the tile's shore list by kind, then retaining walls
// where the land stands well above a sea, lake, river or reservoir.
#include "world/tile/water/shores.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/primitive_kit.h"
#include "world/tile/water/life.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {

namespace {
// Adds shore structures to one mesh in two passes. The first scales the entries of t.Shore to
// metres and draws them by kind as piers, wall faces or boxes; the second follows the outlines of
// water bodies and raises a wall where the land beside them is 1 to 12 m above the level. Ground
// height, water level and the tile test are passed to the pier code as callables, so it needs no
// model of its own. A NaN level means no water is known: a pier is then not drawn, while quays and
// groynes rely on the ground alone.
constexpr size_t kMaxShorePoints = 100000;  // longer lines are skipped like undrawable ones
constexpr double kMaxPierLength = 10000;   // longer piers are skipped like undrawable ones
constexpr double kShorePi = 3.14159265358979323846;

// A vertical wall face from a to b, one atlas cell per 3 m, seen from one or both sides.
void wl3WallFace(wsMesh& m, int cell, bool twoSided, double botA, double topA, double botB, double topB, const wtPt& a,
                 const wtPt& b) {
  const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
  // Written as a negated comparison so that NaN lengths return too; it also protects the division
  // by len below.
  if (!(len >= 0.05)) return;
  const double h = std::max(topA - botA, topB - botB);
  if (!(h >= 0.05)) return;
  const std::array<w3V3, 4> p{{{a[0], botA, a[1]}, {b[0], botB, b[1]}, {b[0], topB, b[1]}, {a[0], topA, a[1]}}};
  const w3V3 n{(b[1] - a[1]) / len, 0, -(b[0] - a[0]) / len};
  // The atlas is 512 wide with four cells of 128 to a row, and the 3 px inset keeps neighbouring
  // cells from bleeding in. Cell 5 starts at u 131/512; a 1.5 m wall takes half the cell and ends
  // at 192/512. Faces beyond 3 m stretch one whole cell.
  const double col = 128.0 * (cell % 4), row = 128.0 * (cell / 4);
  const double u0 = (col + 3) / 512, u1 = u0 + ((col + 125) / 512 - u0) * std::min(1.0, len / 3);
  const double vB = (row + 125) / 512, vT = vB - (vB - (row + 3) / 512) * std::min(1.0, h / 3);
  const std::array<w3UV, 4> uv{{{float(u0), float(vB)}, {float(u1), float(vB)}, {float(u1), float(vT)}, {float(u0), float(vT)}}};
  w3Quad(m, p, uv, n);
  if (twoSided) w3Quad(m, p, uv, {-n[0], 0, -n[2]});
}

// The right-hand unit normal at point i of a line, from the sum of its neighbouring
// segments' directions; (1, 0) where they cancel. The tunnel kit's rule for strips.
wtPt wl3ShoreRight(const wtPts& p, size_t i) {
  double dx = 0, dz = 0;
  const auto add = [&](size_t a, size_t b) {
    const double x = p[b][0] - p[a][0], z = p[b][1] - p[a][1], l = std::hypot(x, z);
    // Directions are added as unit vectors, so a long segment does not outweigh a short one, and
    // repeated points add nothing. Going (1, 0) then (0, 1) gives the normal (-0.707, 0.707).
    if (l > 0) dx += x / l, dz += z / l;
  };
  if (i > 0) add(i - 1, i);
  if (i + 1 < p.size()) add(i, i + 1);
  const double l = std::hypot(dx, dz);
  if (!(l > 0)) return {1, 0};
  return {-dz / l, dx / l};
}

// A hexagonal pile of radius r from y0 to y1, its sides from the cell.
void wl3Pile(wsMesh& m, double x, double z, double y0, double y1, double r) {
  for (int i = 0; i < 6; ++i) {
    // Each side takes the normal at its middle angle am, so the pile is shaded as six flat faces.
    const double a0 = 2 * kShorePi * i / 6, a1 = 2 * kShorePi * (i + 1) / 6, am = (a0 + a1) / 2;
    const w3V3 o{x + r * std::cos(a0), y0, z + r * std::sin(a0)};
    l3Tex(m, 1, 3, o, {r * (std::cos(a1) - std::cos(a0)), 0, r * (std::sin(a1) - std::sin(a0))}, {0, y1 - y0, 0},
          {std::cos(am), 0, std::sin(am)});
  }
}

bool wl3ShoreKind(const std::string& k) {
  return k == "sea" || k == "lake" || k == "river" || k == "reservoir";
}
}  // namespace

// Keeps its own copy of the points and files their indices by floor(coordinate / r), which also
// holds for negative coordinates. r must not change afterwards, since near() derives its keys from
// it.
wl3PointCount::wl3PointCount(const std::vector<std::array<double, 2>>& points, double radius) : r(radius), pts(points) {
  for (size_t i = 0; i < pts.size(); ++i)
    cells[{w3FloorI(pts[i][0] / r), w3FloorI(pts[i][1] / r)}].push_back(uint32_t(i));
}

// Cells are as wide as r, so points closer than r lie in the 3 × 3 block around the query. With r
// 120 and x 130 the block spans 0 to 360 and the reach only 10 to 250. A point at exactly r is not
// counted.
int64_t wl3PointCount::near(double x, double z) const {
  const int64_t ci = w3FloorI(x / r), cj = w3FloorI(z / r);
  int64_t n = 0;
  for (int64_t i = ci - 1; i <= ci + 1; ++i)
    for (int64_t j = cj - 1; j <= cj + 1; ++j) {
      auto it = cells.find({i, j});
      if (it == cells.end()) continue;
      for (uint32_t k : it->second) n += std::hypot(pts[k][0] - x, pts[k][1] - z) < r;
    }
  return n;
}

void wl3Pier(bool area, const wtPts& pts, double width, const wl3PtQuery& level, const wl3PtQuery& ground,
             const wl3OnTile& onTile, wsMesh& mesh) {
  wtPts out;
  if (area && pts.size() >= 3) {
    out = pts;
  } else {
    // A line becomes a strip at least 3 m wide: one side forwards, then the other backwards,
    // forming a closed ring. An area with fewer than three points is also treated this way.
    const double half = std::max(1.5, width / 2);
    wtPts right;
    for (size_t i = 0; i < pts.size(); ++i) {
      const wtPt r = wl3ShoreRight(pts, i);
      out.push_back({pts[i][0] - r[0] * half, pts[i][1] - r[1] * half});
      right.push_back({pts[i][0] + r[0] * half, pts[i][1] + r[1] * half});
    }
    out.insert(out.end(), right.rbegin(), right.rend());
  }
  double around = 0;
  for (size_t i = 0; i < out.size(); ++i)
    around += std::hypot(out[(i + 1) % out.size()][0] - out[i][0], out[(i + 1) % out.size()][1] - out[i][1]);
  // Checked before the pile loop because it bounds the number of piles; NaN and infinite outlines
  // fail it as well.
  if (!(around <= 2 * kMaxPierLength)) return;  // piles every 6 m round a pier of any length
  if (out.size() < 3 || std::none_of(out.begin(), out.end(), [&](const wtPt& p) { return onTile(p[0], p[1]); })) return;
  double c = -INFINITY, top = -INFINITY;
  bool any = false;
  for (const auto& p : out) {
    const double l = level(p[0], p[1]);
    if (!std::isnan(l)) c = any ? std::max(c, l) : l, any = true;
    top = std::max(top, ground(p[0], p[1]));
  }
  if (!any) return;
  // The deck follows the highest ground but stays 1.2 to 4 m above the highest level c. At c 0,
  // ground 0.5 gives 1.2 and ground 6 gives 4.
  const double deck = std::max(c + 1.2, std::min(top, c + 4));
  double s = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto& a = out[i];
    const auto& b = out[(i + 1) % out.size()];
    s += a[0] * b[1] - b[0] * a[1];
  }
  // The fascia normals below point outwards only for a ring of positive area, so the other tracing
  // is reversed before vertices are added.
  if (s / 2 < 0) std::reverse(out.begin(), out.end());
  // The mesh may already hold other structures, so the ear-clip indices, which start at 0, are
  // shifted by base. poly must keep the vertex order.
  const auto base = uint32_t(mesh.P.size());
  std::vector<w3V2> poly;
  for (const auto& p : out) {
    mesh.addVert({float(p[0]), float(deck), float(p[1])}, {0, 1, 0}, {0.375f, 0.625f});
    poly.push_back({p[0], p[1]});
  }
  for (const auto& t : wtEarClip(poly)) wsTriUp(mesh, base + t[0], base + t[1], base + t[2]);
  for (size_t i = 0; i < out.size(); ++i) {
    const wtPt e = out[i], f = out[(i + 1) % out.size()];
    const double len = std::hypot(f[0] - e[0], f[1] - e[1]);
    if (!(len >= 0.05)) continue;
    l3Tex(mesh, 1, 3, {e[0], deck - 0.6, e[1]}, {f[0] - e[0], 0, f[1] - e[1]}, {0, 0.6, 0},
          {(f[1] - e[1]) / len, 0, -(f[0] - e[0]) / len});
    // The end of an edge gets no pile, as the next edge starts there. A 14 m edge has piles at 0,
    // 6 and 12 m.
    for (double at = 0; at < len; at += 6) {
      const double qx = e[0] + (f[0] - e[0]) * at / len, qz = e[1] + (f[1] - e[1]) * at / len;
      if (std::isnan(level(qx, qz))) continue;
      const double g = ground(qx, qz);
      // Piles reach 1 m below the lower of ground and level and stop at the fascia's lower edge.
      // Where the ground is within 0.8 m of the deck there is no room for one.
      if (g < deck - 0.8) wl3Pile(mesh, qx, qz, std::min(g, c) - 1, deck - 0.6, 0.25);
    }
  }
}

void wl3Shores(const wtTileIn& t, const wtGround& grid, const wl3Water* model, wsMesh* mesh, double mpu) {
  if (!model || !mesh) return;
  wsMesh& m = *mesh;
  const double L = double(grid.n - 1) * grid.cell;
  const wl3OnTile onTile = [L](double x, double z) { return x >= -1 && x <= L + 1 && z >= -1 && z <= L + 1; };
  // Points may lie off the tile, so they are clamped and take the height at its edge.
  const wl3PtQuery ground = [&grid, L](double x, double z) { return grid.at(clampF(x, 0, L), clampF(z, 0, L)); };
  const wl3PtQuery level = [model](double x, double z) {
    if (model->lvl.empty()) return kWaterNaN;
    return model->probe(x, z).lvl;
  };
  const auto endOn = [&](const wtPt& a, const wtPt& b) { return onTile(a[0], a[1]) || onTile(b[0], b[1]); };
  for (const wl3ShoreIn& e : t.Shore) {
    if (e.Pts.size() < 2 || e.Pts.size() > kMaxShorePoints) continue;
    wtPts p;
    for (const auto& q : e.Pts) p.push_back({q[0] * mpu, q[1] * mpu});
    if (e.K == "pier") {
      wl3Pier(e.A == 1, p, e.W, level, ground, onTile, m);
    } else if (e.K == "quay" || e.K == "seawall") {
      for (size_t j = 0; j + 1 < p.size(); ++j) {
        if (!endOn(p[j], p[j + 1])) continue;
        for (const auto& [a, b] : wl3Split(6, p[j], p[j + 1])) {
          const double lvl = level((a[0] + b[0]) / 2, (a[1] + b[1]) / 2), ga = ground(a[0], a[1]), gb = ground(b[0], b[1]);
          // The foot lies 2.5 m below the lower end, or deeper if needed to reach 1.5 m under the
          // water. The top follows the ground at both ends, so adjoining pieces meet.
          double bottom = std::min(ga, gb) - 2.5;
          if (!std::isnan(lvl)) bottom = std::min(bottom, lvl - 1.5);
          wl3WallFace(m, 1, true, bottom, ga + 0.3, bottom, gb + 0.3, a, b);
        }
      }
    } else if (e.K == "groyne" || e.K == "breakwater") {
      double width = std::max(3.0, e.W);
      // A closed structure gets its last side by repeating the first point, and is 6 m wide
      // whatever W says.
      if (e.A == 1) p.push_back(p.front()), width = 6;
      for (size_t j = 0; j + 1 < p.size(); ++j) {
        if (!endOn(p[j], p[j + 1])) continue;
        for (const auto& [a, b] : wl3Split(5, p[j], p[j + 1])) {
          const double mx = (a[0] + b[0]) / 2, mz = (a[1] + b[1]) / 2, lvl = level(mx, mz), g = ground(mx, mz);
          double top = g + 0.6;
          if (!std::isnan(lvl)) top = std::max(top, lvl + 1.5);
          // The base lies at least 2.5 m below the top. Ground -2 under level 100 gives a top of
          // 101.5 and a base of -3.5.
          const double base = std::min(g, top - 1) - 1.5;
          // The extra 0.4 m at both ends makes neighbouring boxes overlap at bends.
          l3Box(m, {mx, (top + base) / 2, mz}, std::atan2(b[1] - a[1], b[0] - a[0]),
                std::hypot(b[0] - a[0], b[1] - a[1]) / 2 + 0.4, (top - base) / 2, width / 2, 1, 2, kL3Sides | kL3Top);
        }
      }
    }
  }

  std::vector<std::array<double, 2>> firsts;
  // A building is counted by the first point of its outline alone.
  for (const auto& b : t.Bld)
    if (!b.Pts.empty()) firsts.push_back({b.Pts[0][0] * mpu, b.Pts[0][1] * mpu});
  const wl3PointCount town(firsts, 120);
  for (const wl3Body& body : model->bodies) {
    if (body.line || !wl3ShoreKind(body.kind) || body.pts.size() < 3 || body.y.empty()) continue;
    if (body.pts.size() > kMaxShorePoints) continue;
    wtPts ring = body.pts;
    ring.push_back(body.pts.front());
    const double lvl = body.y[0];
    for (size_t j = 0; j + 1 < ring.size(); ++j) {
      const wtPt g = ring[j], h = ring[j + 1];
      if (!endOn(g, h) || !(std::hypot(h[0] - g[0], h[1] - g[1]) >= 0.5)) continue;
      for (const auto& [o, tp] : wl3Split(4, g, h)) {
        const wtPt mid{(o[0] + tp[0]) / 2, (o[1] + tp[1]) / 2};
        if (!(mid[0] >= 0 && mid[0] <= L && mid[1] >= 0 && mid[1] <= L)) continue;
        const double len = std::hypot(tp[0] - o[0], tp[1] - o[1]);
        const wtPt n{(tp[1] - o[1]) / len * 2.5, -(tp[0] - o[0]) / len * 2.5};
        // The land side is found by trying 2.5 m to one side and then the other, so tracing
        // direction does not matter. If both fall in the water, as on a narrow spit, the piece is
        // skipped.
        wtPt E{mid[0] + n[0], mid[1] + n[1]};
        if (wl3InPoly(body.pts, E)) E = {mid[0] - n[0], mid[1] - n[1]};
        if (wl3InPoly(body.pts, E)) continue;
        // Parts of a sea outline more than 1 m inside an island get no wall.
        if (body.kind == "sea" && wl3IslandSD(model->isl, mid) < -1) continue;
        const double ex = E[0] - mid[0], ez = E[1] - mid[1];
        const double F = ground(o[0] + ex, o[1] + ez), G = ground(tp[0] + ex, tp[1] + ez);
        // Both ends must stand at least 1 m above the level and neither more than 12 m. At level
        // 0, land at 0.5 or 15 gets no wall and land at 3 does.
        if (std::min(F, G) < lvl + 1 || std::max(F, G) > lvl + 12 || model->onRoad(mid[0], mid[1])) continue;
        // Four or more buildings within 120 m select the cell that quays use.
        const int cell = town.near(mid[0], mid[1]) >= 4 ? 1 : 5;
        wl3WallFace(m, cell, true, lvl - 1.2, F + 0.15, lvl - 1.2, G + 0.15, o, tp);
      }
    }
  }
}

}  // namespace ov::tile
