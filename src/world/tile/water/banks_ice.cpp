// Bank fishing spots near roads, the ferry routes for the mod, and ice over the lakes of
// northern tiles.
#include <cmath>
#include <string>
#include <vector>

#include "world/tile/kit/i3d_writer.h"
#include "world/tile/water/life.h"
namespace ov::tile {

namespace {
// Three steps of wa3Out add water details to a tile, sharing the water grid w, the xml lines and
// the stats counters. bankSpots walks dry grid nodes by the shore, finds the nearest water from
// each, and keeps spots with a fitting bank and a road close by. ferries turns the mapped routes
// into one line each. iceSheet lays quads over still water, whole cells where all corners are deep
// and quarter cells along the shore. Without a water grid, bankSpots and iceSheet do nothing.
constexpr int64_t kFishSpotsMax = 14;
// A longer route is left out whole, not shortened.
constexpr size_t kFerryRouteMaxPoints = 10000;
constexpr double kIceLatMin = 37.5;
constexpr double kIceAreaMax = 6000000;

// The ring closes from the last point to the first, and the absolute value makes its direction
// irrelevant. A 2 × 2 square sums to 8 and gives 4.
double wa3Shoelace(const wtPts& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const wtPt& u = p[i];
    const wtPt& v = p[(i + 1) % p.size()];
    a += u[0] * v[1] - v[0] * u[1];
  }
  return std::abs(a) / 2;
}
// A null body is refused, and so is one without levels, since iceSheet reads y[0] of whatever
// passes.
bool wa3IceBody(const wl3Body* b) {
  return b && !b->line && !b->wet && (b->kind == "lake" || b->kind == "pond" || b->kind == "reservoir") &&
         !b->y.empty() && wa3Shoelace(b->pts) < kIceAreaMax;
}
}  // namespace

// Inverse Web Mercator at the middle of the tile's row, hence the added half. Zoom below 1 counts
// as 15 and zoom above 30 as 30. At zoom 15, row 12000 gives about 43.32 degrees.
double wa3TileLat(const wtTileIn& t) {
  constexpr double kPi = 3.14159265358979323846;
  const int64_t z = t.Z < 1 ? 15 : std::min<int64_t>(t.Z, 30);
  return std::atan(std::sinh(kPi * (1 - 2 * (double(t.Y) + 0.5) / std::ldexp(1.0, int(z))))) * 180 / kPi;
}

void wa3Out::bankSpots() {
  if (!w || w->lvl.empty()) return;
  const int64_t n = w->n;
  const double cell = w->cell;
  const wa3WaterFn wf = [this](double x, double z) { return water(x, z); };
  std::vector<wtPt> accepted;
  for (int64_t j = 1; j + 1 < n; j += 2)
    for (int64_t k = 1; k + 1 < n; k += 2) {
      if (count("fishSpots") >= kFishSpotsMax) return;
      const size_t i = size_t(k + n * j);
      // sd is positive on land and negative in water. With 2 m cells a dry node may be up to 2.4 m
      // from the shore.
      if (w->in[i] || std::isnan(w->lvl[i]) || w->sd[i] > 1.2 * cell || (!w->wetPt.empty() && w->wetPt[i])) continue;
      const wtPt P{double(k) * cell, double(j) * cell};
      if (P[0] < 4 || P[0] > size - 4 || P[1] < 4 || P[1] > size - 4) continue;
      bool near = false;
      // Spacing is measured between grid nodes, not between the shifted spots that are written.
      for (const auto& a : accepted)
        if (std::hypot(a[0] - P[0], a[1] - P[1]) < 150) near = true;
      if (near) continue;
      const wa3Near nw = wa3NearestWater(wf, 20, P[0], P[1]);
      if (!nw.found) continue;
      // The spot stands 2 m short of the water found. A node at x 62 with water found 3 m to the
      // east gives x 63.
      const wtPt S{P[0] + (nw.r - 2) * nw.dx, P[1] + (nw.r - 2) * nw.dz};
      const double h = gs.at(S[0], S[1]);
      // The level is read 1 m beyond the point found, so that the sample lies in the water.
      const double l = water(P[0] + (nw.r + 1) * nw.dx, P[1] + (nw.r + 1) * nw.dz).second;
      // With water at 100, the ground must lie between 100.05 and 101.5.
      if (std::isnan(l) || !(l + 0.05 <= h && h <= l + 1.5) || !clear(1.5, S[0], S[1])) continue;
      bool road = false;
      for (size_t r = 0; r < roads.size() && !road; ++r) road = wl3DistSeg(roads[r], S).d < roadHW[r] + 80;
      if (!road) continue;
      accepted.push_back(P);
      // Yaw 0 looks along +z and a quarter turn along +x, so the spot faces the water.
      xml.push_back(wa3Printf("  <fishSpot x=\"%.2f\" y=\"%.2f\" z=\"%.2f\" yaw=\"%.3f\" bank=\"1\"/>", S[0], h, S[1],
                              std::atan2(nw.dx, nw.dz)));
      ++stats["fishSpots"];
    }
}

void wa3Out::ferries() {
  if (!t.WX) return;
  for (const auto& f : t.WX->Ferry) {
    if (f.P.size() < 2 || f.P.size() > kFerryRouteMaxPoints) continue;
    std::string pts;
    for (const auto& p : f.P) {
      if (!pts.empty()) pts += ' ';
      pts += wa3Printf("%.1f,%.1f", p[0] * mpu, p[1] * mpu);
    }
    xml.push_back(wa3Printf("  <ferry id=\"%lld\" name=\"%s\" dur=\"%.1f\" car=\"%lld\" p=\"%s\"/>", (long long)f.ID,
                            xmlAttr(f.Nm).c_str(), f.Dur, (long long)f.Car, pts.c_str()));
    ++stats["ferries"];
  }
}

void wa3Out::iceSheet() {
  // The negated comparison also turns away a latitude that is not a number.
  if (!w || w->lvl.empty() || !(wa3TileLat(t) >= kIceLatMin)) return;
  const int64_t n = w->n;
  const double cell = w->cell;
  const auto uv = wa3UV(4);
  const std::array<w3UV, 4> tex{{{uv[0], uv[3]}, {uv[2], uv[3]}, {uv[2], uv[1]}, {uv[0], uv[1]}}};
  const auto wet = [&](int64_t k, int64_t j) { return w->in[size_t(k + n * j)] != 0; };
  const auto deepAt = [&](int64_t k, int64_t j) { return wet(k, j) && w->sd[size_t(k + n * j)] < -1; };
  int64_t quads = 0;
  for (int64_t j = 0; j + 1 < n; ++j)
    for (int64_t k = 0; k + 1 < n; ++k) {
      const bool any = wet(k, j) || wet(k + 1, j) || wet(k + 1, j + 1) || wet(k, j + 1);
      if (!any) continue;
      const bool deep = deepAt(k, j) && deepAt(k + 1, j) && deepAt(k + 1, j + 1) && deepAt(k, j + 1);
      // The probe is made for the lastBody it leaves behind, so the two lines must stay together.
      w->probe((double(k) + 0.5) * cell, (double(j) + 0.5) * cell);
      const wl3Body* b = w->lastBody;
      if (!wa3IceBody(b)) continue;
      // The height is fixed here, before the corner probes below can change lastBody.
      const double y = b->y[0] + 0.07;
      if (deep) {
        const auto V = [&](int64_t a, int64_t c) { return w3V3{double(a) * cell, y, double(c) * cell}; };
        w3Quad(*ice, {V(k, j), V(k, j + 1), V(k + 1, j + 1), V(k + 1, j)}, tex, {0, 1, 0});
        ++quads;
        continue;
      }
      const double q = cell / 4;
      for (int64_t a = 0; a < 4; ++a)
        for (int64_t bb = 0; bb < 4; ++bb) {
          // X and Z count quarter cells over the whole grid. For k = 32 and 2 m cells, X runs from
          // 128 to 131, starting at 64 m.
          const int64_t X = 4 * k + bb, Z = 4 * j + a;
          bool ok = true;
          // All four corners must be at least 1 m inside the water; after the first failure no
          // more probes are made.
          for (const auto& [dx, dz] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}})
            if (ok && w->probe(double(X + dx) * q, double(Z + dz) * q).sd > -1) ok = false;
          if (!ok) continue;
          const auto V = [&](int64_t u, int64_t v) { return w3V3{double(u) * q, y, double(v) * q}; };
          w3Quad(*ice, {V(X, Z), V(X, Z + 1), V(X + 1, Z + 1), V(X + 1, Z)}, tex, {0, 1, 0});
          ++quads;
        }
    }
  // Without quads neither the line nor the count is written.
  if (quads > 0) {
    xml.push_back("  <lakeIce part=\"ovwWaterIce\"/>");
    stats["iceQuads"] = quads;
  }
}

}  // namespace ov::tile
