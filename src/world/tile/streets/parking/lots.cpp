// The off-street parking pass (mapped lots, at most one garage, then surface lots) and
// its surface lots: paving, stall lines, wheel stops, the kerbs around a lot with an
// opening for its drive, the drive to the road with the kerb cut it leaves, lot lamps,
// and the paving and kerbs of mapped lots.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/clip_rect.h"
#include "world/tile/kit/base_props.h"
#include "world/tile/streets/parking/occupancy.h"
#include "world/tile/streets/street_sheets.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {
namespace {
// Turns mapped outlines and free sites beside roads into built parking, with one occupancy grid
// keeping them apart. parking() claims mapped outlines first, may build a garage, then walks the
// candidate sites; a site is marked on the grid before it is built, so that later siteFree checks
// can see it. buildLot paves a rectangle and calls flatPaint, lotIsland, siteCurb and siteDrive
// for the rest, with lotSurf giving the paint its height, while lotPoly handles a free-form
// outline. siteDrive also writes cuts into the road, and lamps, aisles and counters build up from
// lot to lot.
constexpr int kLotMaxStops = 60;         // per lot
constexpr int64_t kTileMaxStops = 800;  // per tile
constexpr int kMaxSurfaceLots = 8;
// Mapped parking outlines past this many points are skipped: each 6 m paving cell clips
// the whole outline.
constexpr size_t kMaxParkPoints = 100000;
// Stations are sums of 2.7 m steps: a stall that ends exactly at a lot's end must not be
// lost to rounding.
constexpr double kLotSlack = 1e-9;

// The pass's 24 surface lot sizes, largest first: lengths 84 … 18 m, each two rows then one.
std::vector<std::array<double, 2>> lotSizes() {
  std::vector<std::array<double, 2>> v;
  for (int L = 84; L >= 18; L -= 6) v.push_back({double(L), 18.5}), v.push_back({double(L), 13});
  return v;
}
int64_t lotCeil(double x) { return w3FloorI(std::ceil(x)); }
uint32_t lotVert(wsMesh& m, wl2P p, double y) {
  return uint32_t(m.addVert({f32(p[0]), f32(y), f32(p[1])}, {0, 1, 0}, {f32(p[0] / 12), f32(p[1] / 12)}));
}
// In the drive gap of a side access: no stall line or wheel stop there.
bool lotInGap(const w3Site& s, double vLo, double u) {
  // A row is beside the drive when it starts within 6 m of the access edge. On a 30 m lot the
  // lines and stops between 10.8 and 19.2 are then left out.
  return ((s.acc == 2 && vLo < 6) || (s.acc == 3 && vLo > s.D - 6)) && std::fabs(u - s.L / 2) < 4.2;
}
}  // namespace

double w3St::lotY(wl2P p) const { return (g ? g->at(p[0], p[1]) : 0) + 0.08; }

// Builds a kerb 12 cm wide along the points, from 12 cm below to 10 cm above Y plus lift, as two
// side faces and a top. extStart and extEnd move the end points outward along their segments;
// negative values shorten the line. Fewer than two points give nothing.
void w3St::curbLineEx(std::vector<wl2P> p, const std::function<double(wl2P)>& Y, double extStart, double extEnd,
                      double lift) {
  if (p.size() < 2) return;
  auto m = get("walks3v", "walk3.dds", "0.15 1 0", false, false, 500);
  const size_t last = p.size() - 1;
  if (extStart != 0) {
    const wl2P d = unit2({p[1][0] - p[0][0], p[1][1] - p[0][1]});
    p[0] = {p[0][0] - d[0] * extStart, p[0][1] - d[1] * extStart};
  }
  if (extEnd != 0) {
    const wl2P d = unit2({p[last][0] - p[last - 1][0], p[last][1] - p[last - 1][1]});
    p[last] = {p[last][0] + d[0] * extEnd, p[last][1] + d[1] * extEnd};
  }
  std::vector<double> dist(p.size(), 0);
  for (size_t j = 1; j < p.size(); j++) dist[j] = dist[j - 1] + std::hypot(p[j][0] - p[j - 1][0], p[j][1] - p[j - 1][1]);
  for (int strip = 0; strip < 3; strip++) {
    uint32_t pa = 0, pb = 0;
    for (size_t j = 0; j < p.size(); j++) {
      // The direction at a point runs from its previous to its next neighbour, which turns the
      // kerb partway at a bend; the end points use their one segment.
      const wl2P a = p[j == 0 ? 0 : j - 1], b = p[std::min(j + 1, last)];
      const wl2P t = unit2({b[0] - a[0], b[1] - a[1]});
      const wl2P n{-t[1], t[0]};
      const double h = Y(p[j]) + lift;
      const float u = f32(0.25 * dist[j]);
      auto at = [&](double side, double y, std::array<float, 3> nrm, double band) {
        return uint32_t(m->addVert({f32(p[j][0] + n[0] * side), f32(y), f32(p[j][1] + n[1] * side)}, nrm,
                                   {u, w3wBand(2, band)}));
      };
      uint32_t i0 = 0, i1 = 0;
      std::array<float, 3> nrm{0, 1, 0};
      if (strip == 0) {
        nrm = {f32(n[0]), 0, f32(n[1])};
        i0 = at(0.06, h - 0.12, nrm, 0.3), i1 = at(0.06, h + 0.1, nrm, 0.45);
      } else if (strip == 1) {
        nrm = {f32(-n[0]), 0, f32(-n[1])};
        i0 = at(-0.06, h - 0.12, nrm, 0.3), i1 = at(-0.06, h + 0.1, nrm, 0.45);
      } else {
        i0 = at(-0.06, h + 0.1, nrm, 0.45), i1 = at(0.06, h + 0.1, nrm, 0.7);
      }
      if (j > 0) wl2Face(*m, pa, i0, i1, pb, nrm[0], nrm[1], nrm[2]);
      pa = i0, pb = i1;
    }
  }
}

void w3St::siteCurb(const w3Site& s) {
  // c is the distance from the edge's start to the middle of the drive opening. The u = 0 edge
  // runs from s.D down to 0, hence s.D − s.aisle: with D = 13 and aisle = 9 it lies 4 m from the
  // start.
  struct Edge {
    double u0, v0, u1, v1;
    int acc;
    double c;
    bool end;
  } edges[4] = {{0, 0, s.L, 0, 2, s.L / 2, false},
                {s.L, s.D, 0, s.D, 3, s.L / 2, false},
                {0, s.D, 0, 0, 0, s.D - s.aisle, true},
                {s.L, 0, s.L, s.D, 1, s.aisle, true}};
  auto Y = [this](wl2P p) { return lotY(p); };
  for (const Edge& e : edges) {
    const double E = std::hypot(e.u1 - e.u0, e.v1 - e.v0);
    std::vector<std::array<double, 2>> spans;
    // The opening is 6.8 m, a little wider than the 6.5 m drive. Close to a corner a span can come
    // out short or even negative, and the 0.5 m test below drops it.
    if (e.acc == s.acc) spans = {{0, e.c - 3.4}, {e.c + 3.4, E}};
    else spans = {{0, E}};
    for (auto [a, b] : spans) {
      if (!(b - a >= 0.5)) continue;
      const int64_t n = std::max<int64_t>(1, lotCeil((b - a) / 6));
      std::vector<wl2P> pts;
      for (int64_t k = 0; k <= n; k++) {
        const double d = a + double(k) * (b - a) / double(n), f = E > 0 ? d / E : 0;
        pts.push_back(s.at(e.u0 + (e.u1 - e.u0) * f, e.v0 + (e.v1 - e.v0) * f));
      }
      // At lot corners the long kerbs reach half a kerb width past the corner and the end kerbs
      // stop as far short, so they meet without crossing. Ends at the drive opening stay as cut.
      // The 6 mm lift keeps the two tops out of one plane.
      const double ext = e.end ? -0.06 : 0.06;
      curbLineEx(pts, Y, a == 0 ? ext : 0, b == E ? ext : 0, e.end ? 0.006 : 0);
    }
  }
}

// Runs a straight slab of width w from the lot's access edge to the road edge, or past the walk
// where there is one. Its height goes from Y at the lot to gq at the far end. Without an access
// road it does nothing.
void w3St::siteDrive(const w3Site& s, const std::function<double(wl2P)>& Y, double w) {
  if (!s.accRd) return;
  w3Rd& rd = *s.accRd;
  struct Acc {
    double u, v;
    wl2P b;
  };
  const Acc accs[4] = {{0, s.aisle, {-s.U[0], -s.U[1]}}, {s.L, s.aisle, s.U}, {s.L / 2, 0, {-s.V[0], -s.V[1]}},
                       {s.L / 2, s.D, s.V}};
  const Acc& A = accs[std::clamp(s.acc, 0, 3)];
  const wl2P c = s.at(A.u, A.v), b = A.b;
  const w3EdgeAt E = rd.edge(s.accS, s.accSide);
  double k = 0;
  if (rd.hasWalk(*this, s.accS)) {
    const w3WalkKind wk = walkKind(rd, s.accS, s.accSide);
    k = (1 - wk.mono) * 1.5 + 0.15 + wk.width;
  }
  const wl2P q{E.p[0] + E.o[0] * k, E.p[1] + E.o[1] * k};
  const double gq = k > 0 ? std::max(E.y + 0.15, (g ? g->at(q[0], q[1]) : 0) + 0.05) + 0.005 : E.y + 0.005;
  // The cut is stored before the length test, so it is there even when the lot lies too close to
  // the road for a slab. Station 50 with w = 6.5 gives 46.75 … 53.25.
  rd.cuts[s.accSide > 0 ? 1 : 0].push_back({s.accS - w / 2, s.accS + w / 2});
  const double len = (q[0] - c[0]) * b[0] + (q[1] - c[1]) * b[1];
  if (!(len > 0.2)) return;
  auto m = asphalt();
  auto walls = get("street3s", "street3.dds", "0.35 1 0", true, true, 700);
  const double h0 = Y(c);
  const int64_t n = std::max<int64_t>(1, lotCeil(len / 3));
  const wl2P side{-b[1], b[0]};
  std::array<wl2P, 2> prevP{};
  std::array<double, 2> prevH{};
  std::array<uint32_t, 2> prevI{};
  for (int64_t i = 0; i <= n; i++) {
    const double t = double(i) / double(n);
    std::array<wl2P, 2> P{};
    std::array<double, 2> H{};
    std::array<uint32_t, 2> I{};
    for (int k2 = 0; k2 < 2; k2++) {
      const double sd = k2 == 0 ? -w / 2 : w / 2;
      P[k2] = {c[0] + b[0] * len * t + side[0] * sd, c[1] + b[1] * len * t + side[1] * sd};
      const double ground = g ? g->at(P[k2][0], P[k2][1]) : 0;
      // Sections before the last are kept at least 6 cm above the ground so that it does not poke
      // through; the last takes gq exactly, to meet the road or walk.
      H[k2] = i == n ? gq : std::max(h0 + (gq - h0) * t, ground + 0.06);
      I[k2] = uint32_t(m->addVert({f32(P[k2][0]), f32(H[k2]), f32(P[k2][1])}, {0, 1, 0},
                                  {f32(P[k2][0] / 12), f32(P[k2][1] / 12)}));
    }
    if (i > 0) {
      wsQuadUp(*m, prevI[0], prevI[1], I[1], I[0]);
      for (int k2 = 0; k2 < 2; k2++) {
        const double g0 = g ? g->at(prevP[k2][0], prevP[k2][1]) : 0, g1 = g ? g->at(P[k2][0], P[k2][1]) : 0;
        // A wall is needed where the slab stands 10 cm or more above the ground at either end of
        // the section. Its foot goes 10 cm below ground so that no gap shows.
        if (prevH[k2] - g0 < 0.1 && H[k2] - g1 < 0.1) continue;
        const double sg = k2 == 0 ? -1 : 1;
        w3Quad(*walls,
               {w3V3{prevP[k2][0], g0 - 0.1, prevP[k2][1]}, w3V3{P[k2][0], g1 - 0.1, P[k2][1]},
                w3V3{P[k2][0], H[k2], P[k2][1]}, w3V3{prevP[k2][0], prevH[k2], prevP[k2][1]}},
               {w3sUV(2, 0, 1), w3sUV(2, 1, 1), w3sUV(2, 1, 0), w3sUV(2, 0, 0)}, {sg * side[0], 0, sg * side[1]});
      }
    }
    prevP = P, prevH = H, prevI = I;
  }
}

void w3St::lotPoly(const std::vector<wl2P>& poly) {
  if (poly.size() < 3) return;
  double x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY;
  for (const wl2P& p : poly) {
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return;
    x0 = std::min(x0, p[0]), z0 = std::min(z0, p[1]), x1 = std::max(x1, p[0]), z1 = std::max(z1, p[1]);
  }
  // The paving follows a fixed 6 m grid; a lot larger than the tile is cut to it.
  x0 = std::max(x0, -6.0), z0 = std::max(z0, -6.0), x1 = std::min(x1, size + 6), z1 = std::min(z1, size + 6);
  auto m = asphalt();
  // Starting on a multiple of 6 puts the cells on the grid lotCellY uses; the height of the stall
  // paint depends on the two agreeing.
  for (double x = 6 * std::floor(x0 / 6); x < x1; x += 6)
    for (double z = 6 * std::floor(z0 / 6); z < z1; z += 6) {
      const auto piece = w3ClipRect(poly, x, z, x + 6, z + 6);
      if (piece.size() < 3) continue;
      double area = 0;
      for (size_t i = 0; i < piece.size(); i++) {
        const auto &a = piece[i], &b = piece[(i + 1) % piece.size()];
        area += a[0] * b[1] - b[0] * a[1];
      }
      if (!(std::fabs(area / 2) >= 0.01)) continue;
      std::vector<uint32_t> idx;
      for (const auto& p : piece) idx.push_back(lotVert(*m, p, (g ? g->at(p[0], p[1]) : 0) + 0.08));
      for (const auto& tri : wtEarClip(piece)) wsTriUp(*m, idx[tri[0]], idx[tri[1]], idx[tri[2]]);
    }
  lotPolyStalls(poly);
  auto Y = [this](wl2P p) { return lotY(p); };
  const size_t n = poly.size();
  for (size_t j = 0; j < n; j++) {
    const wl2P a = poly[j], b = poly[(j + 1) % n];
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (!(len >= 0.3)) continue;
    const int64_t k = std::max<int64_t>(1, lotCeil(len / 6));
    std::vector<wl2P> pts;
    for (int64_t i = 0; i <= k; i++) {
      const double f = double(i) / double(k);
      pts.push_back({a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f});
    }
    // Kerbs that meet at a corner get different lifts so their tops do not share a plane. With an
    // odd count the last edge would have lift 0 like the first, so it gets 12 mm: a triangle has
    // 0, 6 and 12.
    const double lift = (j == n - 1 && n % 2 == 1) ? 0.012 : j % 2 == 1 ? 0.006 : 0;
    // The kerb starts 6 cm late and runs 6 cm past its end, so a corner is covered by the edge
    // arriving there.
    curbLineEx(pts, Y, -0.06, 0.06, lift);
  }
}

// Gives the height of buildLot's paving at (u, v), splitting a cell along the diagonal from hA to
// hC. The cell counts must match buildLot's, or paint would sink or float. On a 30 m lot u = 8
// falls in cell 1 at fu = 1/3. Points outside the lot take the height at its edge.
double w3St::lotSurf(const w3Site& s, double u, double v) const {
  const int64_t nu = std::max<int64_t>(1, lotCeil(s.L / 6)), nv = std::max<int64_t>(1, lotCeil(s.D / 6));
  const double cu = s.L / double(nu), cv = s.D / double(nv);
  const int64_t c = std::clamp<int64_t>(w3FloorI(u / cu), 0, nu - 1), r = std::clamp<int64_t>(w3FloorI(v / cv), 0, nv - 1);
  const double fu = std::clamp(u / cu - double(c), 0.0, 1.0), fv = std::clamp(v / cv - double(r), 0.0, 1.0);
  auto h = [&](double uu, double vv) { return lotY(s.at(uu, vv)); };
  const double hA = h(double(c) * cu, double(r) * cv), hB = h(double(c + 1) * cu, double(r) * cv);
  const double hC = h(double(c + 1) * cu, double(r + 1) * cv), hD = h(double(c) * cu, double(r + 1) * cv);
  if (fu >= fv) return hA + (hB - hA) * fu + (hC - hB) * fv;
  return hA + (hC - hD) * fu + (hD - hA) * fv;
}

// Cuts the rectangle into pieces of at most 1.5 m, 2 cm above lotSurf, so that paint follows the
// slope; a 5.1 m stall line becomes four pieces.
void w3St::flatPaint(const w3Site& s, int cell, double uLo, double uHi, double vLo, double vHi) {
  auto m = get("street3p", "street3.dds", "0.3 1 0", false, false, 450);
  const int64_t nu = std::max<int64_t>(1, lotCeil((uHi - uLo) / 1.5)), nv = std::max<int64_t>(1, lotCeil((vHi - vLo) / 1.5));
  const std::array<w3UV, 4> uv{w3sUV(cell, 0.3, 0.3), w3sUV(cell, 0.7, 0.3), w3sUV(cell, 0.7, 0.7), w3sUV(cell, 0.3, 0.7)};
  for (int64_t i = 0; i < nu; i++)
    for (int64_t j = 0; j < nv; j++) {
      const double ua = uLo + (uHi - uLo) * double(i) / double(nu), ub = uLo + (uHi - uLo) * double(i + 1) / double(nu);
      const double va = vLo + (vHi - vLo) * double(j) / double(nv), vb = vLo + (vHi - vLo) * double(j + 1) / double(nv);
      auto P = [&](double u, double v) {
        const wl2P p = s.at(u, v);
        return w3V3{p[0], lotSurf(s, u, v) + 0.02, p[1]};
      };
      w3Quad(*m, {P(ua, va), P(ub, va), P(ub, vb), P(ua, vb)}, uv, {0, 1, 0});
    }
}

void w3St::buildLot(const w3Site& s) {
  count("parking lots");
  auto m = asphalt();
  const int64_t nu = std::max<int64_t>(1, lotCeil(s.L / 6)), nv = std::max<int64_t>(1, lotCeil(s.D / 6));
  // The asphalt mesh also holds other lots and drives, so indices start from its present vertex
  // count, and nothing else may add vertices until this grid is complete.
  const uint32_t base = uint32_t(m->P.size());
  for (int64_t i = 0; i <= nv; i++)
    for (int64_t j = 0; j <= nu; j++) {
      const wl2P p = s.at(double(j) * s.L / double(nu), double(i) * s.D / double(nv));
      lotVert(*m, p, lotY(p));
    }
  auto vi = [&](int64_t i, int64_t j) { return base + uint32_t(i * (nu + 1) + j); };
  for (int64_t i = 0; i < nv; i++)
    for (int64_t j = 0; j < nu; j++) wsQuadUp(*m, vi(i, j), vi(i, j + 1), vi(i + 1, j + 1), vi(i + 1, j));
  const bool large = s.L >= 30, two = s.D >= 18;
  std::vector<std::array<double, 2>> rows{{0.3, 5.4}};
  if (two) rows.push_back({s.D - 5.4, s.D - 0.3});
  for (size_t r = 0; r < rows.size(); r++) {
    const auto [vLo, vHi] = rows[r];
    for (int k = 0;; k++) {
      // With s.L = 24 the ninth line falls exactly on the limit of 22.8, which kLotSlack keeps.
      const double u = 1.2 + 2.7 * k;
      if (u > s.L - 1.2 + kLotSlack) break;
      if (lotInGap(s, vLo, u)) continue;
      auto inside = [&](double x) { return x >= 3.9 && x <= s.L - 3.9; };
      // Lines that would run through the end islands are left out, apart from one at the row's
      // very end. On a 30 m lot the line at 3.9 stays and the one at 28.2 goes.
      if (large && !inside(u - 0.01) && !inside(u + 0.01) && u > 1.3 && u < s.L - 1.3) continue;
      flatPaint(s, 6, u - 0.06, u + 0.06, vLo, vHi);
    }
    if (large) {
      lotIsland(s, 1.2, 3.9, vLo, vHi);
      lotIsland(s, s.L - 3.9, s.L - 1.2, vLo, vHi);
      if (r == 0) lotAccessible(s, 3.9, vLo, vHi);
    }
  }

  const double gEnd = two ? s.D - 5.4 : s.D;
  if (gEnd - 5.4 > 2) aisles.push_back({{s.at(0, 5.4), s.at(s.L, 5.4), s.at(s.L, gEnd), s.at(0, gEnd)}, {}});
  if (t && t->detail() >= 3) {
    for (size_t r = 0; r < rows.size(); r++) {
      const auto [vLo, vHi] = rows[r];
      const double v = r == 0 ? vLo + 0.75 : vHi - 0.75;
      const wl2P face = r == 0 ? s.V : wl2P{-s.V[0], -s.V[1]};
      int placed = 0;
      for (int k = 0;; k++) {
        const double u = 2.55 + 2.7 * k;
        // A stop needs its whole stall, 1.35 m either side of centres 2.55, 5.25 and so on, to fit
        // before the row's end. The tile-wide cap below is read from the shared counter.
        if (!(s.L - 1.2 + kLotSlack >= u + 1.35) || placed >= kLotMaxStops) break;
        if (n && n->count("wheel stops") && n->at("wheel stops") >= kTileMaxStops) break;
        if (lotInGap(s, vLo, u) || (large && (u < 3.9 || u > s.L - 3.9))) continue;
        const wl2P p = s.at(u, v);
        if (out) out->xmlMore.push_back(bp3Line("stopper", 0, p[0], lotY(p), p[1], face[0], face[1]));
        count("wheel stops");
        placed++;
      }
    }
  }
  siteCurb(s);
  siteDrive(s, [this](wl2P p) { return lotY(p); }, 6.5);
  // A refused spot gets no lamp; a placed one joins lamps, so that later spots can be tested
  // against it.
  auto lamp = [&](double u, double v, double lift, wl2P d) {
    const wl2P p = s.at(u, v);
    if (!lampFree(10, p)) return;
    lamps.push_back(p);
    cobra(p[0], (g ? g->at(p[0], p[1]) : 0) + lift, p[1], 9, 1.4, d);
  };
  const wl2P up = s.V, down{-s.V[0], -s.V[1]};
  if (!large) {
    lamp(0.3 * s.L, -0.5, 0, up);
    if (two) lamp(0.7 * s.L, s.D + 0.5, 0, down);
    else lamp(0.7 * s.L, -0.5, 0, up);
    return;
  }
  for (size_t r = 0; r < rows.size(); r++)
    for (double u : {2.55, s.L - 2.55}) {
      // Two-row lots drop some island lamps by parity. For s.L = 84, 2/7 is 0 and 81/7 is 11, so
      // row 0 keeps its near lamp and row 1 its far one. A single row tries both.
      if (two && (int64_t(r) + w3FloorI(u) / 7) % 2 == 1) continue;
      const double v = (rows[r][0] + rows[r][1]) / 2;
      lamp(u, v, 0.23, v > s.D / 2 ? down : up);
    }
}

void w3St::parking() {
  auto grid = occupancy();
  if (!grid || !t) return;
  bool garage = false;
  for (const auto& e : t->Park) {
    if (e.Pts.size() < 3 || e.Pts.size() > kMaxParkPoints) continue;
    std::vector<wl2P> poly;
    for (const auto& p : e.Pts) poly.push_back({p[0] * mpu, p[1] * mpu});
    double a = 0;
    for (size_t i = 0; i < poly.size(); i++) {
      const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
      a += p[0] * q[1] - p[1] * q[0];
    }
    if (a / 2 < 0) std::reverse(poly.begin(), poly.end());
    w3Site r;
    if (!w3RectOf(poly, r)) continue;
    r.mapped = true;
    if (e.Kind == "multi-storey" && !garage && r.L >= 50 && r.D >= 28) {
      w3Site gs = r;
      gs.L = std::min(r.L, 84.0), gs.D = std::min(r.D, 36.0);
      const double du = (r.L - gs.L) / 2, dv = (r.D - gs.D) / 2;
      gs.o = {r.o[0] + r.U[0] * du + r.V[0] * dv, r.o[1] + r.U[1] * du + r.V[1] * dv};
      gs.garage = true, gs.aisle = gs.D / 2;
      // The footprint is released before access is sought and marked again once access is found.
      // Without access no garage is built, and the outline is not paved as a lot either.
      unmark(*grid, gs);
      if (siteAccess(*grid, gs, true)) {
        mark(*grid, gs);
        buildGarage(gs);
        garage = true;
      }
      continue;
    }
    // Underground polygons, and garage polygons that became nothing, claim nothing.
    if (e.Kind == "underground" || e.Kind == "multi-storey") continue;
    mark(*grid, r);
    lotPoly(poly);
  }
  int64_t tallShops = 0;
  for (const auto& b : bl)
    if (b->shop && b->levels >= 2) tallShops++;
  // A garage at an unmapped site needs a tile with no mapped parking and at least three shops of
  // two or more levels.
  if (!garage && t->Park.empty() && tallShops > 2) {
    const auto gc = sites(*grid, {{78, 33}, {72, 32}, {66, 32}, {60, 30}}, true);
    for (const auto& s : gc) {
      if (!siteFree(*grid, *s)) continue;
      s->garage = true;
      const double b = siteBase(*s);
      if (std::fabs(s->accY - b) > 0.12 * s->accLen + 0.3) continue;  // its drive would be too steep
      mark(*grid, *s);
      buildGarage(*s);
      break;
    }
  }
  const auto cands = sites(*grid, lotSizes(), false);
  int built = 0;
  for (const auto& s : cands) {
    if (built >= kMaxSurfaceLots) break;
    // The candidates were gathered before the first surface lot was built and may overlap, so each
    // is tested again against the marks made since.
    if (!siteFree(*grid, *s)) continue;
    mark(*grid, *s);
    buildLot(*s);
    built++;
  }
}

}  // namespace ov::tile
