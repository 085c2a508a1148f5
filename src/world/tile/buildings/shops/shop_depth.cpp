// Shop depth and room footprints: how deep a shop room may reach into the building, the
// free test of a room footprint, the pieces of an inner wall the rooms leave, and the
// furniture style of a room by kind and sign text.
#include "world/tile/buildings/shops/shop_depth.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "world/tile/kit/stroke_font.h"
namespace ov::tile {

// Finds how deep a shop room can reach behind a wall, cuts inner walls around rooms already
// placed, and picks a room's furniture style. Positions are relative to a wall: a runs along it
// and d along its normal, with rooms at negative d. shopDepth turns each candidate depth into a
// quad with w3FootOf and passes it to footFree, which checks the building outline and the shared
// list feet. plainWallPieces reads the same list, so a room must be in feet before the walls it
// crosses are cut.
w3Foot w3FootOf(const w3F& f, double a0, double a1, double d0, double d1, double top) {
  auto P = [&](double a, double d) { return std::array<double, 2>{f.ox + f.dx * a + f.nx * d, f.oz + f.dz * a + f.nz * d}; };
  return {{P(a0, d1), P(a1, d1), P(a1, d0), P(a0, d0)}, top};
}

double w3SegDistP(double px, double pz, double ax, double az, double bx, double bz) {
  return w3SegDist(px, pz, ax, az, bx, bz);
}

bool w3InConvex(const w3Quad4& q, double x, double z) {
  bool pos = false, neg = false;
  for (size_t i = 0; i < 4; i++) {
    const auto& a = q[i];
    const auto& b = q[(i + 1) % 4];
    const double c = (z - a[1]) * (b[0] - a[0]) - (x - a[0]) * (b[1] - a[1]);
    if (c > 1e-6) pos = true;
    else if (c < -1e-6) neg = true;
    else return false;
  }
  return !(pos && neg);
}

namespace {
double dpSide(std::array<double, 2> X, std::array<double, 2> A, std::array<double, 2> B) {
  return (X[1] - A[1]) * (B[0] - A[0]) - (X[0] - A[0]) * (B[1] - A[1]);
}
bool dpOpposite(double s, double t) { return (s > 1e-9 && t < -1e-9) || (s < -1e-9 && t > 1e-9); }
}  // namespace

bool w3SegCross(std::array<double, 2> p1, std::array<double, 2> p2, std::array<double, 2> q1, std::array<double, 2> q2) {
  return dpOpposite(dpSide(p1, q1, q2), dpSide(p2, q1, q2)) && dpOpposite(dpSide(q1, p1, p2), dpSide(q2, p1, p2));
}

bool w3ConvexOverlap(const w3Quad4& a, const w3Quad4& b) {
  for (const w3Quad4* s : {&a, &b})
    for (size_t i = 0; i < 4; i++) {
      const auto& p = (*s)[i];
      const auto& q = (*s)[(i + 1) % 4];
      const double ex = q[0] - p[0], ez = q[1] - p[1], L = std::hypot(ex, ez);
      if (!(L > 0)) continue;
      const double nx = -ez / L, nz = ex / L;
      double amin = INFINITY, amax = -INFINITY, bmin = INFINITY, bmax = -INFINITY;
      for (const auto& c : a) amin = std::min(amin, c[0] * nx + c[1] * nz), amax = std::max(amax, c[0] * nx + c[1] * nz);
      for (const auto& c : b) bmin = std::min(bmin, c[0] * nx + c[1] * nz), bmax = std::max(bmax, c[0] * nx + c[1] * nz);
      // One axis with a gap is enough to separate the quads. Rooms over 2 to 6 and 5.99 to 9 share
      // 0.01 and count as apart; 5.9 to 9 shares 0.1, so the other axes decide.
      if (amax <= bmin + 0.02 || bmax <= amin + 0.02) return false;
    }
  return true;
}

bool w3B::footFree(const w3Foot& c) const {
  const auto& P = in.poly;
  std::vector<w3V2> poly(P.begin(), P.end());
  for (const auto& q : c.p)
    if (!w3Inside(poly, q[0], q[1])) return false;
  // Corners inside the outline are not enough: a notch of the building can reach into a room whose
  // four corners all pass.
  for (const auto& p : P)
    if (w3InConvex(c.p, p[0], p[1])) return false;
  const size_t n = P.size();
  // Edge 0 is the near edge in w3FootOf's corner order and is skipped; the two sides and the far
  // edge must cross no wall.
  for (size_t k = 1; k < 4; k++)
    for (size_t j = 0; j < n; j++)
      if (w3SegCross(c.p[k], c.p[(k + 1) % 4], {P[j][0], P[j][1]}, {P[(j + 1) % n][0], P[(j + 1) % n][1]})) return false;
  for (const auto& f : feet)
    if (w3ConvexOverlap(c.p, f.p)) return false;
  return true;
}

double w3B::shopDepth(const w3F& f, double a0, double a1, double face, double def) const {
  if (def >= 5 || !std::isfinite(def)) return def;
  std::vector<std::array<std::array<double, 2>, 2>> segs;
  const int64_t dw = in.doorWall;
  const auto& P = in.poly;
  // Without one sd value per wall and a valid door wall, segs stays empty and only footFree limits
  // the depth.
  if (int64_t(sd.size()) == n && dw >= 0 && dw < n && int64_t(P.size()) >= n)
    for (int64_t i = 0; i < n; i++) {
      const w3F& g = fr[size_t(i)];
      if (std::fabs(g.ox - f.ox) < 1e-6 && std::fabs(g.oz - f.oz) < 1e-6 && std::fabs(g.dx - f.dx) < 1e-6) continue;
      // Besides the door wall, a wall needs a low sd of its own and one close to the door wall's.
      // With 3 at the door, a wall with 10 is left out because 10 is not below 9.
      const bool take = i == dw || (sd[size_t(i)] < 14 && el[size_t(i)] >= 5 && sd[size_t(i)] < sd[size_t(dw)] + 6);
      if (take) segs.push_back({{{P[size_t(i)][0], P[size_t(i)][1]}, {P[size_t((i + 1) % n)][0], P[size_t((i + 1) % n)][1]}}});
    }
  for (int k = 0;; k++) {
    // Depths run 5.0, 4.75, 4.5 and so on, so the first to pass is the largest. With face -0.12
    // and another front 8 behind, 4.75 leaves 2.78 and fails, while 4.5 leaves 3.03 and is
    // returned.
    const double d = 5.0 - 0.25 * k;
    if (!(d > def)) break;
    if (!footFree(w3FootOf(f, a0 + 0.02, a1 - 0.02, face - d - 0.35, face - 0.02, 0))) continue;
    // Only the part beyond the default depth must keep clear of other fronts, so this quad starts
    // at face - def.
    const w3Foot cl = w3FootOf(f, a0, a1, face - d - 0.35, face - def, 0);
    bool near = false;
    for (const auto& s : segs) {
      for (size_t e = 0; e < 4 && !near; e++) {
        const auto& p = cl.p[e];
        const auto& q = cl.p[(e + 1) % 4];
        const double mx = (p[0] + q[0]) / 2, mz = (p[1] + q[1]) / 2;
        near = w3SegDistP(p[0], p[1], s[0][0], s[0][1], s[1][0], s[1][1]) < 2.8 ||
               w3SegDistP(mx, mz, s[0][0], s[0][1], s[1][0], s[1][1]) < 2.8;
      }
      if (near) break;
    }
    if (!near) return d;
  }
  return def;
}

std::vector<std::array<double, 4>> w3B::plainWallPieces(const w3F& f, double L, double y0, double y1, double c) const {
  struct Span {
    double s, e, top;
  };
  std::vector<Span> spans;
  for (const auto& ft : feet) {
    double v = INFINITY, w = -INFINITY;
    for (size_t k = 0; k < 4; k++) {
      const auto& p = ft.p[k];
      const auto& q = ft.p[(k + 1) % 4];
      const double ek = (p[0] - f.ox) * f.nx + (p[1] - f.oz) * f.nz, el1 = (q[0] - f.ox) * f.nx + (q[1] - f.oz) * f.nz;
      const double sk = (p[0] - f.ox) * f.dx + (p[1] - f.oz) * f.dz, sl = (q[0] - f.ox) * f.dx + (q[1] - f.oz) * f.dz;
      // An edge parallel to the cut line is skipped, as the interpolation would divide by zero;
      // the edges beside it supply the crossings.
      if ((ek - c) * (el1 - c) <= 0 && ek != el1) {
        const double x = sk + (c - ek) / (el1 - ek) * (sl - sk);
        v = std::min(v, x), w = std::max(w, x);
      }
    }
    if (v < w && w > 0 && v < L) spans.push_back({std::max(0.0, v - 0.02), std::min(L, w + 0.02), ft.top});
  }
  if (spans.empty()) return {{0, L, y0, y1}};
  // u is the top of the tallest room on the line, held to y1. A room over 2 to 4 with top 3, in a
  // wall 10 long and 6 high, leaves a full strip from 3 to 6 and, below it, 0 to 1.98 and 4.02 to
  // 10.
  double u = y0;
  for (const auto& s : spans) u = std::max(u, std::min(y1, s.top));
  std::vector<std::array<double, 4>> out;
  if (y1 > u) out.push_back({0, L, u, y1});
  std::vector<double> br{0, L};
  for (const auto& s : spans) br.push_back(s.s), br.push_back(s.e);
  std::sort(br.begin(), br.end());
  for (size_t k = 0; k + 1 < br.size(); k++) {
    const double b = br[k], e = br[k + 1];
    if (!(e - b >= 0.01)) continue;
    // No span starts or ends between neighbouring breaks, so the midpoint stands for the whole
    // interval.
    const double m = (b + e) / 2;
    double g = y0;
    for (const auto& s : spans)
      if (s.s < m && m < s.e) g = std::max(g, std::min(u, s.top));
    if (g < u) out.push_back({b, e, g, u});
  }
  return out;
}

int64_t w3FxOfText(std::string_view text) {
  static const std::initializer_list<const char*> kLists[3] = {
      {"BOOK", "BOOKS", "BOOKSTORE", "BOOKSHOP", "COMICS", "LIBRARY"},
      {"HARDWARE", "TOOL", "TOOLS", "LUMBER", "FEED", "SUPPLY", "PARTS", "TIRES", "SUPPLIES", "TRACTOR"},
      {"SHOES", "BOUTIQUE", "CLOTHING", "APPAREL", "OUTFITTERS", "WESTERN", "JEWELRY"}};
  // The leading blank ties a match to the start of a word: TOOLBOX matches TOOL and gives 4, while
  // NOTEBOOKS matches nothing.
  const std::string padded = " " + std::string(text) + " ";
  for (int64_t k = 0; k < 3; k++)
    for (const char* w : kLists[k])
      if (padded.find(" " + std::string(w)) != std::string::npos) return 3 + k;
  return 0;
}

int64_t w3FxOf(std::string_view kind, std::string_view text, double r) {
  if (kind == "grocery") return 1;
  if (kind == "pharmacy") return 2;
  if (kind == "shop") return w3FxOfText(text);
  if (kind == "auto") return 4;
  if (kind == "clothes") return 5;
  if (kind == "bar") return 6;
  if (kind == "cafe") return 7;
  if (kind == "food") return 8;
  if (kind == "bank") return 9;
  if (kind == "service") return 10;
  if (!kind.empty()) return 0;
  // With no kind, r alone decides. Below 0.45 the fraction of 7.3 * r chooses: 0.3 gives 2.19 and
  // so style 1, 0.1 gives 0.73 and so style 0.
  if (r < 0.45) return 7.3 * r - std::floor(7.3 * r) < 0.5 ? 1 : 0;
  if (r < 0.7) return 7;
  if (r < 0.8) return 10;
  return 5;
}

}  // namespace ov::tile
