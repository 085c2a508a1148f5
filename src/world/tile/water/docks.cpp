// Docks and marinas: wooden piers from the mapped dock lines, finger piers and boat slips
// in and near marinas, and one generated pier for a marina that has none mapped.
#include <cmath>
#include <vector>

#include "world/tile/kit/base_props.h"
#include "world/tile/water/life.h"
namespace ov::tile {

namespace {
// Piers longer than this are records that cannot be drawn.
constexpr double kPierMaxLen = 10000;
constexpr size_t kDockMaxPoints = 100000;
// Shared by all piers of one output, mapped or generated: once ten spots are counted, later piers
// get none.
constexpr int64_t kPierHeadSpots = 10;

// A marina in tile metres. had is set once a mapped pier lies in or near it, and then no pier is
// generated for it.
struct wa3Marina {
  wtPts poly;
  wtPt c{0, 0};
  bool had = false;
};
bool wa3Within(const wtPt& p, double m, double size) {
  return p[0] >= m && p[0] <= size - m && p[1] >= m && p[1] <= size - m;
}
}  // namespace

// Tries every pair of points; the strict comparison keeps the first of equally long ones. p must
// not be empty; a single point comes back as both ends.
std::array<wtPt, 2> wa3Spine(const wtPts& p) {
  size_t bi = 0, bj = 1;
  double best = 0;
  for (size_t i = 0; i < p.size(); ++i)
    for (size_t j = i + 1; j < p.size(); ++j) {
      const double d = std::hypot(p[j][0] - p[i][0], p[j][1] - p[i][1]);
      if (d > best) best = d, bi = i, bj = j;
    }
  return {p[bi], p[std::min(bj, p.size() - 1)]};
}

void wa3Out::dock(bool fingers, int64_t* slips, double hw, double y, const wtPt& a, const wtPt& b) {
  const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
  // Written as a negation so that a NaN length is refused too, before anything is divided by L.
  if (!(L >= 1) || L > kPierMaxLen) return;
  // c is d turned by a quarter: a pier heading along +z has c = (-1, 0), so its positive side is
  // the one with lower x.
  const wtPt d{(b[0] - a[0]) / L, (b[1] - a[1]) / L}, c{-d[1], d[0]};
  const double yaw = std::atan2(d[1], d[0]);
  const wtPt M{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
  const auto at = [&](double s, double q) { return wtPt{a[0] + s * d[0] + q * c[0], a[1] + s * d[1] + q * c[1]}; };
  box(*solid, 6, y - 0.12, y, yaw, L / 2, hw, M[0], M[1]);
  // The spot sits 0.8 m back from end b. Its yaw is measured from +z, unlike the box yaw above,
  // which is measured from +x.
  if (count("fishSpots") < kPierHeadSpots) {
    xml.push_back(wa3Printf("  <fishSpot x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" yaw=\"%.3f\"/>", b[0] - 0.8 * d[0], y,
                            b[1] - 0.8 * d[1], std::atan2(d[0], d[1])));
    ++stats["fishSpots"];
  }
  box(*solid, 11, y - 0.55, y - 0.12, yaw, L / 2 - 0.2, hw - 0.1, M[0], M[1]);
  for (int64_t k = 0; 1 + 12 * double(k) < L; ++k)
    for (const double sg : {-1.0, 1.0}) {
      const wtPt p = at(1 + 12 * double(k), sg * (hw + 0.15));
      box(*solid, 10, y - 3, y + 0.9, 0, 0.13, 0.13, p[0], p[1]);
    }
  // Bollards alternate sides and stay over 1 m short of the end: a 30 m pier gets them at 4, 16
  // and 28 m. Each faces outward from its edge.
  for (int64_t i = 0; 4 + 12 * double(i) < L - 1 && i < 8; ++i) {
    const double sg = i % 2 == 0 ? 1 : -1;
    const wtPt p = at(4 + 12 * double(i), sg * (hw - 0.3));
    xml.push_back(bp3Line("bollard", 0, p[0], y, p[1], -d[1] * sg, d[0] * sg));
  }
  if (!fingers) return;
  // Stations lie 5 m apart from 6 m on: a 30 m pier has them at 6, 11, 16, 21 and 26 m, so at most
  // ten fingers.
  for (int64_t k = 0; L > 6 + 5 * double(k) + 1; ++k) {
    const double u = 6 + 5 * double(k);
    for (const double sg : {-1.0, 1.0}) {
      const wtPt R = at(u, sg * hw);
      bool ok = true;
      // Probes from the deck edge out to 9 m, 1 m past the tip of the 8 m finger. water().first is
      // negative in water, so each probe must be at least 1 m inside it.
      for (int s = 0; ok && s <= 6; ++s) {
        const wtPt q{R[0] + 1.5 * s * sg * c[0], R[1] + 1.5 * s * sg * c[1]};
        ok = water(q[0], q[1]).first <= -1 && wa3Within(q, 3, size);
      }
      if (!ok) continue;
      const wtPt F{R[0] + 4 * sg * c[0], R[1] + 4 * sg * c[1]};
      box(*solid, 6, y - 0.1, y, yaw + 1.5707963267948966, 4, 0.45, F[0], F[1]);
      box(*solid, 11, y - 0.45, y - 0.1, yaw + 1.5707963267948966, 3.8, 0.35, F[0], F[1]);
      // The berth is centred halfway to the next station, so the pier must reach beyond that
      // point. A null slips leaves out both the line and the count.
      if (slips && L > u + 2.5) {
        const wtPt S = at(u + 2.5, sg * (4 + hw));
        xml.push_back(
            wa3Printf("  <slip x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" yaw=\"%.4f\"/>", S[0], y - 0.4, S[1], std::atan2(-d[1] * sg, d[0] * sg)));
        ++*slips;
      }
    }
  }
}

// Order matters: marinas are collected first, mapped piers then mark the ones they serve, and only
// unmarked marinas are tried for a generated pier.
void wa3Out::docks() {
  if (!t.WX) return;
  std::vector<wa3Marina> mar;
  for (const auto& m : t.WX->Marina) {
    if (m.P.empty() || m.P.size() > kDockMaxPoints) continue;
    wa3Marina r;
    for (const auto& p : m.P) r.poly.push_back({p[0] * mpu, p[1] * mpu});
    r.c = r.poly.front();
    // The centre is the mean of the corners; with fewer than three points the first one stands in.
    if (r.poly.size() >= 3) {
      r.c = {0, 0};
      for (const auto& p : r.poly) r.c[0] += p[0], r.c[1] += p[1];
      r.c[0] /= double(r.poly.size()), r.c[1] /= double(r.poly.size());
    }
    mar.push_back(std::move(r));
  }
  int64_t slipCount = 0;
  for (const auto& l : t.WX->Dock) {
    if (l.P.size() < 2 || l.P.size() > kDockMaxPoints) continue;
    wtPts pts;
    for (const auto& p : l.P) pts.push_back({p[0] * mpu, p[1] * mpu});
    if (l.A == 1 && pts.size() >= 3) {
      const auto sp = wa3Spine(pts);
      pts = {sp[0], sp[1]};
    }
    const double hw = std::max(0.9, std::min(kPierMaxLen, 0.5 * l.W));
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const wtPt &a = pts[i], &b = pts[i + 1];
      const wtPt M{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
      if (!wa3Within(M, 2, size)) continue;
      // A pier often starts on land, where the level is NaN, so the second end is tried before the
      // segment is given up.
      double lvl = water(a[0], a[1]).second;
      if (std::isnan(lvl)) lvl = water(b[0], b[1]).second;
      if (std::isnan(lvl)) continue;
      bool found = false;
      for (auto& m : mar)
        if ((m.poly.size() >= 3 && wl3InPoly(m.poly, M)) || std::hypot(m.c[0] - M[0], m.c[1] - M[1]) < 150) {
          m.had = found = true;
          break;
        }
      dock(found, &slipCount, hw, lvl + 0.35, a, b);
      ++stats["docks"];
    }
  }
  const wa3WaterFn wf = [this](double x, double z) { return water(x, z); };
  for (const auto& m : mar) {
    if (m.had || !wa3Within(m.c, 20, size)) continue;
    const wa3Near nw = wa3NearestWater(wf, 120, m.c[0], m.c[1]);
    if (!nw.found) continue;
    const wtPt d{nw.dx, nw.dz};
    const auto P = [&](const wtPt& o, double s) { return wtPt{o[0] + s * d[0], o[1] + s * d[1]}; };
    wtPt G = P(m.c, nw.r);
    // Walks back toward the marina in half metre steps while still in water, so G ends at the near
    // edge.
    for (int64_t k = 0; nw.r - 0.5 * double(k) > 0; ++k) {
      const wtPt q = P(m.c, nw.r - 0.5 * double(k));
      if (water(q[0], q[1]).first < 0) G = q;
      else break;
    }
    int64_t reach = 0;
    for (int64_t l = 2; l <= 60; l += 2) {
      const wtPt Q = P(G, double(l));
      const double sd = water(Q[0], Q[1]).first;
      // Near its own shore the pier may be less than 3 m from land; from 8 m out it may not. With
      // G at x 64.5, heading +x on a 128 m tile, the 5 m margin stops it at reach 58.
      if (sd > 0 || (sd > -3 && l >= 8) || !wa3Within(Q, 5, size)) break;
      reach = l;
    }
    if (reach < 14) continue;
    // The level is read 4 m out, at a point the reach loop has already found not to be land.
    const wtPt q4 = P(G, 4);
    const double lvl = water(q4[0], q4[1]).second;
    if (std::isnan(lvl)) continue;
    dock(true, &slipCount, 1.2, lvl + 0.35, P(G, -1.5), P(G, double(reach)));
    ++stats["marinaDocks"];
  }
  // Set even when zero, so the count is present whenever the tile has this data.
  stats["slips"] = slipCount;
}

}  // namespace ov::tile
