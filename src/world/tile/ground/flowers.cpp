// Flower beds and plant pots of tiles asked for with greens: raised beds in front of
// houses and civic buildings, pots by civic buildings, shops and along squares, round
// beds in parks, gardens and mapped flower beds, and bed rows in allotments.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/greens.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
// Plants beds and pots for one tile. wgFlowers sets up a FlowerPlanter and runs the building
// fronts first, then the green polygons, so fronts have first claim on the bed and pot limits that
// both share. Strip and round beds go as geometry into one mesh, and each closes its sides through
// wgSides; pots become text lines in the caller's list. A place that is not free is skipped
// without an error. Positions, sizes and kinds come from hashes of coordinates and list indices,
// so the same tile data gives the same planting. The texture's rows and the beds' texture
// coordinates depend on each other and must change together.
constexpr int kFlowerMaxBeds = 700;
constexpr size_t kFlowerMaxPots = 300;
constexpr int kFlowerMaxSquarePots = 10;
constexpr int kFlowerMaxAllotRows = 60;
// A grid walk over a green polygon tries at most this many cells: a polygon the size of
// a huge tile costs no more than a large park.
constexpr int64_t kFlowerMaxCells = 1 << 18;

bool flowerIsOf(const std::string& k, std::initializer_list<const char*> kinds) {
  return std::any_of(kinds.begin(), kinds.end(), [&](const char* s) { return k == s; });
}
bool flowerIsHouse(const wgBld& b) {
  if (flowerIsOf(b.kind, {"house", "detached", "semidetached_house", "terrace", "residential", "bungalow", "cabin", "farm"}))
    return true;
  // A plain "yes" counts as a house by size alone: 120 m² with 2 levels and 8 m height passes,
  // while 300 m² or 3 levels does not.
  return b.kind == "yes" && b.area >= 50 && b.area <= 260 && b.lv <= 2 && b.h <= 10;
}
bool flowerIsShop(const wgBld& b) { return flowerIsOf(b.kind, {"retail", "commercial", "supermarket", "kiosk", "shop"}); }
bool flowerIsCivic(const wgBld& b) {
  return flowerIsOf(b.kind, {"church", "cathedral", "chapel", "civic", "public", "government", "townhall", "museum",
                             "library", "monument"});
}

// The first grid value of a walk in steps of `step` from `from`, moved forward to within
// two steps before `lo` when it starts further back: cells that far off cannot place
// anything, and a far-off outline then costs nothing. Integer steps keep their values.
double flowerWalkStart(double from, double step, double lo) {
  // With step 22 and lo 0, a start at -220 moves to -44, while -44 itself stays. The new start is
  // still a multiple of the step, so the cells inside the tile keep their coordinates and with
  // them their hashes.
  if (from >= lo - 2 * step) return from;
  return double(w3FloorI(lo / step) - 2) * step;
}

// Works for one tile. It only refers to the context, mesh and pot list, which must outlive it. The
// bed count runs on across all buildings and polygons.
struct FlowerPlanter {
  const wgCtx& c;
  wsMesh& m;
  std::vector<std::string>& pots;
  int beds = 0;

  double h(double x, double y) const { return c.g->at(x, y); }
  void pot(int k, double r, double x, double y) {
    if (pots.size() >= kFlowerMaxPots || !c.freeB(0.6, 0.2, x, y)) return;
    char buf[160];
    std::snprintf(buf, sizeof buf, "  <pot x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" r=\"%.2f\" k=\"%d\"/>", x, h(x, y), y, r, k);
    // The tile's second ground axis is written as z, and y holds the ground height.
    pots.emplace_back(buf);
  }
  void fronts();
  void greens();
  void roundBeds(const std::vector<wl2P>& poly, const std::array<double, 4>& box, size_t k, const std::string& kind);
  void squarePots(const std::vector<wl2P>& poly);
  void allotments(const std::vector<wl2P>& poly, const std::array<double, 4>& box, size_t k);
};

// Each building gets one role, tested in the order house, civic, shop. Its list index enters the
// hashes for houses and shops, so reordering the buildings changes their planting.
void FlowerPlanter::fronts() {
  for (size_t i = 0; i < c.blds.size(); ++i) {
    const wgBld& b = c.blds[i];
    const bool house = flowerIsHouse(b), civic = !house && flowerIsCivic(b), shop = !house && !civic && flowerIsShop(b);
    if (!house && !civic && !shop) continue;
    const auto [e, d] = c.frontWall(b);
    if (e < 0) continue;
    const wl2P A = b.poly[size_t(e)], B = b.poly[(size_t(e) + 1) % b.poly.size()];
    const double Dx = B[0] - A[0], Dy = B[1] - A[1], L = std::hypot(Dx, Dy);
    // The normal is the wall's direction turned a quarter. A wall running from (100, 108) to (105,
    // 108) gets (0, -1) and r = atan2(0, -1) = 3.14, so its pots face towards smaller y.
    const double nx = Dy / L, ny = -Dx / L, r = std::atan2(nx, ny);
    // Takes f as a share of the wall's length, 0 at A and 1 at B, and out in metres off the wall.
    auto at = [&](double f, double out) { return wl2P{A[0] + f * Dx + out * nx, A[1] + f * Dy + out * ny}; };
    auto bed = [&](double f0, double f1, double depth, double v, double out) {
      const wl2P p = at(f0, out), q = at(f1, out);
      // Only a strip that was really built counts, so refused places use up none of the limit.
      if (wgBedStrip(c, m, nx, ny, depth, v, p[0], p[1], q[0], q[1])) ++beds;
    };
    if (house) {
      if (d < 4.5) continue;
      // One hash per house decides the layout: below 0.25 nothing, below 0.37 one bed near B,
      // below 0.5 one near A, otherwise both. The middle from 0.38 to 0.62 stays open in each
      // case. The same value later shifts the bed's texture.
      const double q = wl2Hash(0.71 * A[0] + double(i), 0.37 * A[1]);
      if (q < 0.25) continue;
      std::vector<std::array<double, 2>> spans;
      if (q < 0.37) spans = {{0.62, 0.92}};
      else if (q < 0.5) spans = {{0.08, 0.38}};
      else spans = {{0.08, 0.38}, {0.62, 0.92}};
      for (const auto& s : spans)
        if (beds < kFlowerMaxBeds) bed(s[0], s[1], 0.9, q, 0.15);
    } else if (civic) {
      // Asks for room for two beds, so the limit cannot leave a front with half its pair. Blocked
      // ground can still refuse either one.
      if (d > 2.5 && L >= 6 && beds + 2 <= kFlowerMaxBeds) {
        bed(0.1, 0.36, 1.1, 0.6, 0.2);
        bed(0.64, 0.9, 1.1, 0.6, 0.2);
      }
      // Pots stand 0.3 of the wall from its middle, but at most 2.6 m. A 5 m wall gives s = 1.5 /
      // 5 = 0.3, so they stand 1 m and 4 m along it.
      const double s = std::min(2.6, 0.3 * L) / L;
      const wl2P p = at(0.5 - s, 1.3), q = at(0.5 + s, 1.3);
      pot(0, r, p[0], p[1]);
      pot(1, r, q[0], q[1]);
    } else if (L >= 5) {
      const double s = std::min(2.4, 0.3 * L) / L;
      // The factor 3.999 keeps the kind within 0 to 3 even for a hash of exactly 1. Both pots of a
      // shop share it.
      const int k = int(std::trunc(3.999 * wl2Hash(double(i) + A[0], A[1])));
      const wl2P p = at(0.5 - s, 0.8), q = at(0.5 + s, 0.8);
      pot(k, r, p[0], p[1]);
      pot(k, r, q[0], q[1]);
    }
  }
}

void FlowerPlanter::roundBeds(const std::vector<wl2P>& poly, const std::array<double, 4>& box, size_t k,
                              const std::string& kind) {
  // Grid spacing in metres. The last value is for mapped flower beds, as greens() passes no other
  // kind.
  const double T = kind == "park" ? 22 : kind == "garden" ? 12 : 3.2;
  const int N = kind == "park" ? 10 : kind == "garden" ? 14 : 40;
  const double r0 = kind == "flowerbed" ? 0.9 : 1.2, r1 = kind == "flowerbed" ? 1.4 : 2;
  std::vector<wl2P> ring = poly;
  // The first point is repeated so that the distance to the outline includes the closing edge. The
  // polygon must not be empty, which greens() ensures.
  ring.push_back(ring.front());
  int here = 0;
  int64_t cells = 0;
  const double yTop = std::min(box[3], c.size + T), xTop = std::min(box[2], c.size + T);
  for (double y0 = flowerWalkStart(double(w3FloorI(box[1] / T)) * T, T, 0); y0 <= yTop; y0 += T)
    for (double x0 = flowerWalkStart(double(w3FloorI(box[0] / T)) * T, T, 0); x0 <= xTop; x0 += T) {
      // Rejected cells count towards the cell limit too, so a polygon that accepts nothing still
      // ends. The return leaves both loops.
      if (here >= N || beds >= kFlowerMaxBeds || ++cells > kFlowerMaxCells) return;
      // The centre stays between 0.2 and 0.8 of its cell. In a park, a = 0.5 puts it 11 m into the
      // 22 m cell with a radius of 1.2 + 0.8 * 0.5 = 1.6 m. The same hash also turns the rim.
      const double a = wl2Hash(3.1 * double(k) + x0, y0), b = wl2Hash(y0, double(k) + x0);
      const double cx = x0 + (0.2 + 0.6 * a) * T, cy = y0 + (0.2 + 0.6 * b) * T, rho = r0 + (r1 - r0) * a;
      if (!wgInPoly(poly, cx, cy) || !c.freeB(rho + 2.5, 0.2, cx, cy) || c.inBuilding(rho + 0.5, cx, cy)) continue;
      // Keeps the bed's rim 2 m inside the outline. A mapped flower bed needs only its centre
      // inside, so its rim may cross the outline.
      if (kind != "flowerbed" && wl2Dist(ring, cx, cy) < 2 + rho) continue;
      wgBedRound(c, m, rho, a, cx, cy);
      ++here, ++beds;
    }
}

void FlowerPlanter::squarePots(const std::vector<wl2P>& poly) {
  // Starting at 6 puts the first pot on the sixth step, with twelve steps between later ones. The
  // count carries on around corners: a 10 m square gets pots 5 m along its first edge, 7 m along
  // the second and 9 m along the third.
  int counter = 6, tried = 0;
  for (size_t e = 0; e < poly.size(); ++e) {
    const wl2P& a = poly[e];
    const wl2P& b = poly[(e + 1) % poly.size()];
    const double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
    // Repeated points give an edge of no length, which would divide by zero below.
    if (!(len > 0)) continue;
    for (double s = 0; s < len; s += 1) {
      if (++counter < 12) continue;
      counter = 0;
      pot(tried % 4, std::atan2(dx, dy), a[0] + s * dx / len, a[1] + s * dy / len);
      // Counts refused pots as well, so a blocked spot still uses up one of the ten and moves the
      // kind on.
      if (++tried >= kFlowerMaxSquarePots) return;
    }
  }
}

void FlowerPlanter::allotments(const std::vector<wl2P>& poly, const std::array<double, 4>& box, size_t k) {
  int rows = 0;
  int64_t cells = 0;
  const double yTop = std::min(box[3], c.size + 7), xTop = std::min(box[2], c.size + 7);
  // Beds of 5.5 by 1.2 m on a grid of 7 by 2.6 m leave paths of 1.5 and 1.4 m. For a polygon
  // starting at y = 110, the first row is 42 * 2.6 + 1.3 = 110.5.
  for (double y0 = flowerWalkStart(double(w3FloorI(box[1] / 2.6)) * 2.6, 2.6, 0) + 1.3; y0 <= yTop; y0 += 2.6)
    for (double x0 = flowerWalkStart(double(w3FloorI(box[0] / 7)) * 7, 7, 0) + 0.75; x0 + 5.5 <= xTop; x0 += 7) {
      if (rows >= kFlowerMaxAllotRows || beds >= kFlowerMaxBeds || ++cells > kFlowerMaxCells) return;
      // A bed is never shortened to fit: one corner outside drops it.
      if (!wgInPoly(poly, x0, y0) || !wgInPoly(poly, x0 + 5.5, y0) || !wgInPoly(poly, x0, y0 + 1.2) ||
          !wgInPoly(poly, x0 + 5.5, y0 + 1.2))
        continue;
      if (wgBedStrip(c, m, 0, 1, 1.2, wl2Hash(x0, double(k) + y0), x0, y0, x0 + 5.5, y0)) ++rows, ++beds;
    }
}

void FlowerPlanter::greens() {
  const wtTileIn& t = *c.t;
  const bool d3 = t.V >= 2 && t.detail() >= 3;
  // Turns tile units into metres. Without valid units, each polygon shrinks to a single point and
  // nothing is planted on it.
  const double scale = t.Units > 0 ? c.size / t.Units : 0;
  for (size_t k = 0; k < t.Green.size(); ++k) {
    const wtGreenIn& gr = t.Green[k];
    if (gr.Pts.size() < 3 || gr.Pts.size() > 2000) continue;
    std::vector<wl2P> poly;
    poly.reserve(gr.Pts.size());
    for (const auto& p : gr.Pts) poly.push_back({p[0] * scale, p[1] * scale});
    const auto box = wgBox(poly, 0);
    if (gr.K == "park" || gr.K == "garden" || gr.K == "flowerbed") {
      // Only the round beds are left out at this detail; squares and allotments are still planted.
      if (!d3) roundBeds(poly, box, k, gr.K);
    } else if (gr.K == "square") {
      squarePots(poly);
    } else if (gr.K == "allotments") {
      allotments(poly, box, k);
    }
  }
}
}  // namespace

// Each side has its own four vertices, so the normals stay flat and edges sharp. They point away
// from the mean of the ring's points, which suits the convex rings passed here.
void wgSides(const wgCtx& c, wsMesh& m, const std::vector<wl2P>& ring, double top) {
  if (ring.empty()) return;
  double mx = 0, my = 0;
  for (const auto& p : ring) mx += p[0], my += p[1];
  mx /= double(ring.size()), my /= double(ring.size());
  double run = 0;
  for (size_t k = 0; k < ring.size(); ++k) {
    const wl2P& a = ring[k];
    const wl2P& b = ring[(k + 1) % ring.size()];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (len < 0.01) continue;
    double fx = (a[0] + b[0]) / 2 - mx, fy = (a[1] + b[1]) / 2 - my;
    const double fl = std::hypot(fx, fy);
    if (fl > 0) fx /= fl, fy /= fl;
    const std::array<float, 3> n{float(fx), 0, float(fy)};
    const float u0 = float(run / 1.6), u1 = float((run + len) / 1.6);
    run += len;
    // The foot lies 0.06 below the ground at each corner, so no gap shows. Texture heights 0.98 to
    // 0.78 run from the soil rows (about 125) up to the kerb rows (about 99).
    const auto bs = uint32_t(m.addVert({float(a[0]), float(c.g->at(a[0], a[1]) - 0.06), float(a[1])}, n, {u0, 0.98f}));
    const auto be = uint32_t(m.addVert({float(b[0]), float(c.g->at(b[0], b[1]) - 0.06), float(b[1])}, n, {u1, 0.98f}));
    const auto te = uint32_t(m.addVert({float(b[0]), float(top), float(b[1])}, n, {u1, 0.78f}));
    const auto ts = uint32_t(m.addVert({float(a[0]), float(top), float(a[1])}, n, {u0, 0.78f}));
    wl2Face(m, bs, be, te, ts, n[0], 0, n[2]);
  }
}

bool wgBedStrip(const wgCtx& c, wsMesh& m, double nx, double ny, double depth, double v, double x0, double y0, double x1,
                double y1) {
  const wl2P P0{x0, y0}, P1{x1, y1}, P2{x0 + depth * nx, y0 + depth * ny}, P3{x1 + depth * nx, y1 + depth * ny};
  const wl2P mid{(P0[0] + P3[0]) / 2, (P0[1] + P3[1]) / 2};
  // All tests come before the first vertex, so a refused strip leaves the mesh untouched. The
  // middle point catches obstacles that lie between the corners.
  for (const wl2P& p : {P0, P1, P2, P3, mid})
    if (!c.freeB(1.2, 0.05, p[0], p[1])) return false;
  double top = -std::numeric_limits<double>::infinity();
  for (const wl2P& p : {P0, P1, P2, P3}) top = std::max(top, c.g->at(p[0], p[1]));
  // The top is level, set by the highest corner. With corners at 2.5 and 2.8 it lies at 2.94, and
  // the sides on the low end grow taller to reach the ground.
  top += 0.14;
  const float L = float(std::hypot(x1 - x0, y1 - y0));
  const float u0 = 7 * float(v), u1 = u0 + L / 1.6f;
  const std::array<float, 3> up{0, 1, 0};
  auto vert = [&](const wl2P& p, float u, float w) {
    return uint32_t(m.addVert({float(p[0]), float(top), float(p[1])}, up, {u, w}));
  };
  const uint32_t a = vert(P0, u0, 0.06f), b = vert(P1, u1, 0.06f), d = vert(P3, u1, 0.69f), e = vert(P2, u0, 0.69f);
  wsQuadUp(m, a, b, d, e);
  // P2 lies beside P0 and P3 beside P1, so the outline runs P0, P1, P3, P2; numeric order would
  // cross itself.
  wgSides(c, m, {P0, P1, P3, P2}, top);
  return true;
}

// Does not test for free ground; the caller must have done so. The top clears both the centre and
// the eight rim points.
void wgBedRound(const wgCtx& c, wsMesh& m, double rho, double phase, double cx, double cy) {
  std::vector<wl2P> rim;
  double top = c.g->at(cx, cy);
  for (int k = 0; k < 8; ++k) {
    const double a = double(k) * M_PI / 4 + phase;
    rim.push_back({cx + rho * std::cos(a), cy + rho * std::sin(a)});
    top = std::max(top, c.g->at(rim.back()[0], rim.back()[1]));
  }
  top += 0.16;
  const std::array<float, 3> up{0, 1, 0};
  // The middle stands 0.05 above the rim, giving a slight dome.
  const auto mid = uint32_t(m.addVert({float(cx), float(top + 0.05), float(cy)}, up, {float(5 * phase), 0.375f}));
  std::vector<uint32_t> ids;
  for (int k = 0; k < 8; ++k) {
    const double a = double(k) * M_PI / 4 + phase;
    // The second texture coordinate stays within 0.075 to 0.675 whatever the radius, inside the
    // flower rows of the texture.
    ids.push_back(uint32_t(m.addVert({float(rim[size_t(k)][0]), float(top), float(rim[size_t(k)][1])}, up,
                                     {float(rho * std::cos(a) / 1.6 + 5 * phase), float(0.375 + 0.3 * std::sin(a))})));
  }
  for (size_t k = 0; k < 8; ++k) wsTriUp(m, mid, ids[k], ids[(k + 1) % 8]);
  wgSides(c, m, rim, top);
}

ddsImage wgFlowerTexture() {
  ddsImage img(128, 128);
  for (int i = 0; i < 128; ++i)
    for (int j = 0; j < 128; ++j) {
      const double g = wtNoise(j, i, 51) - 0.5;
      double R, G, B;
      // Rows 0 to 95 are foliage, 96 to 103 kerb and the rest soil. Moving a border means changing
      // the texture coordinates of the beds and wgSides.
      if (i < 96) R = 50 + 20 * g, G = 92 + 30 * g, B = 40 + 12 * g;
      else if (i < 104) R = 150 + 26 * g, G = 146 + 26 * g, B = 138 + 24 * g;
      else R = 70 + 22 * g, G = 50 + 16 * g, B = 36 + 10 * g;
      uint8_t* p = img.at(j, i);
      p[0] = clampU8(R), p[1] = clampU8(G), p[2] = clampU8(B), p[3] = 255;
    }
  static const uint8_t kColours[6][3] = {{208, 40, 48}, {236, 196, 40}, {136, 72, 184},
                                         {240, 236, 228}, {232, 120, 168}, {240, 132, 36}};
  for (int f = 0; f < 150; ++f) {
    const int cx = int(std::trunc(128 * wtNoise(f, 1, 61))), cy = int(std::trunc(86 * wtNoise(f, 2, 61)));
    const int R = int(std::trunc(2.5 * wtNoise(f, 3, 61))) + 2;
    const uint8_t* col = kColours[int(std::trunc(5.999 * wtNoise(f, 4, 61)))];
    for (int b = -R; b <= R; ++b)
      for (int a = -R; a <= R; ++a) {
        const int row = cy + b + 4;
        if (a * a + b * b > R * R || row < 0 || row > 95) continue;
        const double k = 1 - 0.18 * double(a * a + b * b) / double(R * R + 1);
        // Wraps sideways so the texture repeats without a seam: column -2 becomes 126. The second
        // % is needed because C++ keeps the sign of a negative remainder.
        uint8_t* p = img.at(((cx + a) % 128 + 128) % 128, row);
        for (int ch = 0; ch < 3; ++ch) p[ch] = clampU8(col[ch] * k);
      }
  }
  return img;
}

void wgFlowers(const wgCtx& c, wsMesh& m, std::vector<std::string>& pots) {
  FlowerPlanter pl{c, m, pots};
  const wtTileIn& t = *c.t;
  if (!(t.V >= 2 && t.detail() >= 3)) pl.fronts();
  pl.greens();
}

}  // namespace ov::tile
