// Foundation plantings along the street walls of shops, civic buildings and houses:
// edged mulch beds with shrubs and front flowers, corner cones, short beds and hedges.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "world/tile/land/decoration/deco.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// The kind "yes" passes here too, but `fronts` then asks `inTown` before it plants such a
// building.
bool frontsCivicKind(const std::string& k) {
  static const std::set<std::string> kKinds = {
      "church",   "chapel", "school",     "college", "university",  "civic",        "public",     "government",
      "townhall", "library", "hospital",  "office",  "commercial",  "retail",       "supermarket", "shop",
      "kindergarten", "fire_station", "bank", "hotel", "apartments", "dormitory", "yes"};
  return kKinds.count(k) > 0;
}
bool frontsStreetKind(const std::string& k) {
  return k == "primary" || k == "secondary" || k == "tertiary" || k == "residential" || k == "unclassified" ||
         k == "living_street" || k == "service";
}
// Shoelace sum over the closed outline. The absolute value makes the result the same for either
// winding, and an empty outline gives 0.
double frontsArea(const std::vector<wl2P>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); i++) {
    const auto& q = p[(i + 1) % p.size()];
    a += p[i][0] * q[1] - p[i][1] * q[0];
  }
  return std::abs(a) / 2;
}
wl2P frontsAt(const w3F& f, double s, double t) {
  const auto v = f.at(s, 0, t);
  return {v[0], v[2]};
}
}  // namespace

std::vector<double> wd3ShrubStations(double N0, double P, double sp) {
  const int64_t n = std::max<int64_t>(1, w3RoundI(P / sp) + 1);
  std::vector<double> s;
  // A single station is set apart because n - 1 would be a zero divisor. Otherwise the spacing
  // stretches to reach both ends: P = 4 with sp = 1.5 gives four shrubs 1.33 m apart.
  for (int64_t S = 0; S < n; S++) s.push_back(n == 1 ? N0 + P / 2 : N0 + double(S) * P / double(n - 1));
  return s;
}

// Decides whether a building tagged only "yes" counts as a town building: 100 to 3000 m² in area,
// with at least five other buildings whose centres lie within 70 m of its own.
bool wd3::inTown(const w3Bl& b) const {
  const double a = frontsArea(b.poly);
  if (!(a >= 100 && a <= 3000)) return false;
  std::set<const w3Bl*> seen;  // a building may sit in several cells; counted once
  int found = 0;
  st.bldNear(
      [&](const w3Bl& o) {
        if (&o == &b || !seen.insert(&o).second) return false;
        if (std::hypot(o.c[0] - b.c[0], o.c[1] - b.c[1]) < 70) found++;
        return found >= 5;
      },
      70, b.c);
  return found >= 5;
}

// Candidates are walls of at least 2.5 m whose midpoint lies within 35 m of a street's edge. A
// forced wall need not be a candidate, so a house front far from any street is still returned. The
// result is empty only when nothing is forced and no candidate exists.
std::vector<int64_t> wd3::streetWalls(const std::vector<wl2P>& poly, int64_t want, bool single) const {
  const size_t n = poly.size();
  std::vector<std::pair<int64_t, double>> cand;
  for (size_t i = 0; i < n; i++) {
    const wl2P a = poly[i], b = poly[(i + 1) % n];
    if (!(std::hypot(b[0] - a[0], b[1] - a[1]) >= 2.5)) continue;
    const wl2P M{(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
    double d = INFINITY;
    for (size_t ri : st.roadGrid.near(M, 40)) {
      const w3Rd& rd = *st.rds[ri];
      if (rd.l.brid || rd.l.layer != 0 || !frontsStreetKind(rd.kind)) continue;
      if (!(M[0] >= rd.l.minX - 40 && M[0] <= rd.l.maxX + 40 && M[1] >= rd.l.minZ - 40 && M[1] <= rd.l.maxZ + 40))
        continue;
      // A road farther than 35 m past its half width never makes a candidate: the search
      // stops a metre past that (with none nearer, the station 0 is passed over).
      const auto pr = rd.project(M, rd.hw + 36);
      // Skips roads whose nearest point is within half a metre of either end, so a wall lying
      // beyond the end of a street does not count as facing it.
      if (!(pr.s > 0.5 && pr.s < rd.length - 0.5)) continue;
      d = std::min(d, pr.dist - rd.hw);
    }
    if (d <= 35) cand.push_back({int64_t(i), d});
  }
  int64_t best = -1;
  double bd = INFINITY;
  for (const auto& [i, d] : cand)
    if (d < bd) best = i, bd = d;
  if (want < 0) want = best;
  if (want < 0) return {};
  std::vector<int64_t> out{want};
  if (single) return out;
  // The second wall is the first other candidate in outline order under 22 m, not the second
  // nearest.
  for (const auto& [i, d] : cand)
    if (i != want && d < 22) {
      out.push_back(i);
      break;
    }
  return out;
}

// Projects the point onto each deck's own axes and tests it with a 0.1 m margin. Decks of building
// `skipBld` are passed over, since a game model stands in that building's place.
bool wd3::inDeck(double x, double z) const {
  for (const auto& q : notes->deck) {
    if (q.bi == skipBld) continue;
    const double a = q.f.dx * (x - q.f.ox) + q.f.dz * (z - q.f.oz);
    const double o = q.f.nx * (x - q.f.ox) + q.f.nz * (z - q.f.oz);
    if (a > q.a0 - 0.1 && a < q.a1 + 0.1 && o > q.o0 - 0.1 && o < q.o1 + 0.1) return true;
  }
  return false;
}

// Samples the line every 0.5 m and claims it whole or not at all. Testing every point before
// taking the first keeps a refused line from leaving discs behind, and keeps the line's own
// overlapping discs from blocking it.
bool wd3::claimLine(const w3F& f, double a0, double a1, double t, double r) {
  std::vector<wl2P> ps;
  for (int64_t k = 0;; k++) {
    const double s = a0 + 0.5 * double(k);
    if (!(s <= a1 + 0.01) || k > 100000) break;
    ps.push_back(frontsAt(f, std::min(s, a1), t));
  }
  for (const auto& p : ps)
    if (!clear(r, 0.75, p)) return false;
  for (const auto& p : ps) take(p[0], p[1], r);
  return true;
}

// Plants one wall in three passes: find how far out a bed can start at each 0.25 m station, join
// neighbouring stations into runs, then dress each run. Every choice hangs on the seed `h`, so the
// same seed picks the same style. The frame's normal must point away from the building.
void wd3::wall(bool houses, const w3F& f, double m, double h, double skip0, double skip1) {
  const double G = (houses ? 1.1 : 1.2) + 0.4 * wl2Hash(h, 2.2);
  // Stations run from 0.25 m to at most m - 0.25: a 10 m wall has N = 38, so 39 stations ending at
  // 9.75.
  const int64_t N = w3FloorI(4 * (m - 0.5));
  if (N < 4) return;
  // -1 marks a station that stays bare.
  std::vector<double> off(size_t(N) + 1, -1);
  for (int64_t k = 0; k <= N; k++) {
    const double s = 0.25 * double(k) + 0.25;
    if (skip0 < s && s < skip1) continue;
    double v = -1;
    // Steps outward until the point is off every deck. A deck 1.5 m deep reaches 1.6 with its
    // margin, so 1.52 is refused and 1.62 taken.
    for (int64_t q = 0;; q++) {
      const double vq = 0.12 + 0.1 * double(q);
      if (!(vq < 4.5)) break;
      const auto p = frontsAt(f, s, vq);
      if (!inDeck(p[0], p[1])) {
        v = vq;
        break;
      }
    }
    if (v < 0) continue;
    // Probes the bed near its inner edge, just past its middle and near its outer edge; one
    // blocked probe leaves the station bare.
    if (!free(0.12, 0, frontsAt(f, s, v + 0.2)) || !free(0.12, 0, frontsAt(f, s, v + 0.55 * G)) ||
        !free(0.12, 0, frontsAt(f, s, v + G - 0.12)))
      continue;
    off[size_t(k)] = v;
  }
  struct Run {
    double a0, a1, oi;
  };
  std::vector<Run> runs;
  for (int64_t k = 0; k <= N;) {
    if (off[size_t(k)] < 0) {
      k++;
      continue;
    }
    const double o = off[size_t(k)];
    // Extends the run only while the offset stays the same, so a porch splits the planting into
    // separate beds with straight edges.
    int64_t e = k;
    while (e + 1 <= N && off[size_t(e) + 1] >= 0 && std::abs(off[size_t(e) + 1] - o) < 0.05) e++;
    const double a0 = 0.25 * double(k) + 0.25, a1 = 0.25 * double(e) + 0.25;
    // Stations are 0.25 m apart, so the shortest run kept is 1.25 m, or six stations.
    if (a1 - a0 >= 1.2) runs.push_back({a0, a1, o});
    k = e + 1;
  }
  if (runs.empty()) return;
  // Selects the style. Houses get a short bed from 0.78, a hedge from 0.55 and a full mulch bed
  // below that; the fixed 0.3 always gives shops and civic buildings the mulch bed.
  const double C = houses ? wl2Hash(h, 5.5) : 0.3;
  const int A = int(4.999 * wl2Hash(h, 6.6)), B = int(4.999 * wl2Hash(h, 7.7));
  const int E = wl2Hash(h, 8.8) < 0.5 ? 6 : 5;
  for (size_t r = 0; r < runs.size(); r++) {
    if (full()) break;
    double a0 = runs[r].a0, a1 = runs[r].a1;
    const double oi = runs[r].oi;
    bool startC = a0 < 0.6, endC = a1 > m - 0.6;
    if (houses && C >= 0.78) {
      if (startC && endC) continue;
      // The short bed keeps the end of the run away from the building's corner. The corner flags
      // are then cleared so that no cones are added to it.
      const double l = std::min(2.6, a1 - a0);
      if (startC)
        a0 = a1 - l;
      else
        a1 = a0 + l;
      startC = endC = false;
    } else if (houses && C >= 0.55) {
      const double U = wl2Hash(h, 9.9), ht = 0.65 + 0.3 * wl2Hash(h, 10.1), th = oi + 0.45;
      double s0 = a0 + 0.1, s1 = a1 - 0.1;
      if (startC) {
        // The hedge gives up 1.05 m to a corner cone only if the cone finds room; otherwise it
        // runs on towards the corner.
        const auto p = frontsAt(f, a0 + 0.55, oi + 0.55);
        if (clear(0.5, 0, p)) {
          plant(2, 7, wd3Cone(), p[0], p[1], gy(p[0], p[1]) - 0.03, 0.5, 1.7 + 0.6 * wl2Hash(h, 11), h + 1);
          take(p[0], p[1], 0.5);
          s0 += 1.05;
        }
      } else {
        s0 += 0.25;
      }
      if (endC) {
        const auto p = frontsAt(f, a1 - 0.55, oi + 0.55);
        if (clear(0.5, 0, p)) {
          plant(2, 7, wd3Cone(), p[0], p[1], gy(p[0], p[1]) - 0.03, 0.5, 1.7 + 0.6 * wl2Hash(h, 12), h + 2);
          take(p[0], p[1], 0.5);
          s1 -= 1.05;
        }
      } else {
        s1 -= 0.25;
      }
      // The cones above stay even when the remaining line is too short or blocked for a hedge.
      if (s1 - s0 >= 0.9 && claimLine(f, s0, s1, th, 0.3)) {
        hedge(U < 0.3 ? 1 : 0, f, s0, s1, th, 0.75, ht);
        bedFoot(f, s0, s1, th - 0.4, th + 0.4);
      }
      continue;
    }
    // Mulch bed.
    mulch(true, f, a0, a1, oi, oi + G);
    const double sp = houses ? 1.05 + 0.3 * wl2Hash(h, 13) : 1.5;
    double N0 = a0 + 0.5, N1 = a1 - 0.5;
    // Each corner cone moves the shrub span in by 0.9 m, so shrubs begin 1.4 m from that end
    // instead of 0.5.
    for (int end = 0; end < 2; end++) {
      if (!(end == 0 ? startC : endC)) continue;
      const auto p = frontsAt(f, end == 0 ? a0 + 0.55 : a1 - 0.55, oi + 0.55);
      plant(2, 7, wd3Cone(), p[0], p[1], gy(p[0], p[1]) - 0.03, 0.48, 1.6 + 0.7 * wl2Hash(h, end == 0 ? 14 : 15),
            h + (end == 0 ? 3 : 4));
      take(p[0], p[1], 0.48);
      if (end == 0)
        N0 += 0.9;
      else
        N1 -= 0.9;
    }
    const double P = N1 - N0;
    // A 1.25 m run with one cone leaves P = -0.65: it keeps its mulch and cone but gets no shrubs
    // or flowers.
    if (P < 0) continue;
    const std::vector<double> stations = wd3ShrubStations(N0, P, sp);
    const double so = oi + std::min(0.6, 0.45 * G);
    for (int64_t S = 0; S < int64_t(stations.size()); S++) {
      const double s = stations[size_t(S)];
      int band;
      double hs, rs;
      if (houses) {
        const double V = wl2Hash(1.3 * double(S) + h, 0.7 + double(r));
        // Shrubs alternate between bands A and B, and a `V` below 0.25 swaps the choice to break
        // the regular pattern.
        band = ((S % 2 == 1) != (V < 0.25)) ? B : A;
        hs = 0.6 + 0.35 * V, rs = 0.36 + 0.14 * V;
      } else {
        static const int kCivicBands[3] = {0, 1, 0};
        band = kCivicBands[S % 3];
        hs = 0.62, rs = 0.4;
      }
      if (band == 4) rs += 0.08, hs += 0.1;
      const auto p = frontsAt(f, s, so);
      plant(band, 7, wd3Shrub(), p[0], p[1], gy(p[0], p[1]) - 0.03, rs, hs, 3.1 * double(S) + h + double(r));
      take(p[0], p[1], rs);
    }
    // Houses try two flower clumps per bed; other buildings try one per full 1.5 m of shrub span,
    // so P = 4 gives two, at 1 m and 3 m into it.
    const int64_t count = houses ? 2 : int64_t(P / 1.5);
    for (int64_t S = 0; S < count; S++) {
      double s;
      if (!houses)
        s = N0 + (double(S) + 0.5) * P / double(std::max<int64_t>(1, count));
      else if (startC == endC)
        s = a0 + 0.35 + double(S) * (a1 - a0 - 0.7);
      else if (startC)
        s = a1 - 0.35 - 0.6 * double(S);
      else
        s = a0 + 0.35 + 0.6 * double(S);
      const auto p = frontsAt(f, s, oi + G - 0.3);
      // Shrubs have already claimed their discs, so a clump that would crowd one is dropped.
      if (!clear(0.28, 0.5, p)) continue;
      plant(E, 6, wd3Mound(), p[0], p[1], gy(p[0], p[1]) + 0.03, 0.3, 0.3, 5.3 * double(S) + h);
      take(p[0], p[1], 0.28);
    }
  }
}

namespace {
// The edge of a model's fitted rectangle, of at least 2 m, whose outward normal is nearest
// the way the model's entrance faces after its yaw (the first on a tie); -1 when none.
int64_t frontsModelWall(const gbFit& fit, const std::vector<wl2P>& rect) {
  // Any entrance side other than the three tested below counts as "+z".
  double fx = 0, fz = 1;
  if (fit.m.front == "+x") fx = 1, fz = 0;
  else if (fit.m.front == "-x") fx = -1, fz = 0;
  else if (fit.m.front == "-z") fx = 0, fz = -1;
  const double c = std::cos(fit.ry), sn = std::sin(fit.ry);
  const double tx = fx * c + fz * sn, tz = -fx * sn + fz * c;
  int64_t best = -1;
  // Starts below any dot product of two unit vectors, so the first edge that is long enough is
  // always accepted.
  double bd = -2;
  for (size_t i = 0; i < rect.size(); i++) {
    const auto [fr, m] = w3Frame(rect[i], rect[(i + 1) % rect.size()]);
    if (m < 2) continue;
    const double d = fr.nx * tx + fr.nz * tz;
    if (d > bd) bd = d, best = int64_t(i);
  }
  return best;
}
}  // namespace

void wd3::fronts(bool houses) {
  // Which buildings get a front, and along which walls, reads the street state only: it
  // is found for every building side by side, and the fronts planted in building order.
  struct Pick {
    double f = 0;
    bool model = false;
    const std::vector<wl2P>* outline = nullptr;
    std::vector<int64_t> walls;
  };
  // One slot per building, so parallel workers never write to the same one. A pick points into
  // `gbr` or the building's own outline, which must stay unchanged until the planting loop ends.
  std::vector<std::optional<Pick>> picks(st.bl.size());
  m3Par(0, int64_t(st.bl.size()), [&](int64_t k) {
    const w3Bl& b = *st.bl[size_t(k)];
    if (b.house != houses || b.poly.size() < 3) return;
    if (!houses && (!frontsCivicKind(b.kind) || b.levels > 6 || (b.kind == "yes" && !inTown(b)))) return;
    // Hashing the centre gives a building the same value on every run. It leaves some houses bare
    // and later seeds the planting of the walls.
    const double f = wl2Hash(0.913 * b.c[0] + 3.1, 1.127 * b.c[1]);
    if (houses && f < 0.12) return;
    // A game model in place of the building gives its fitted footprint and the wall its
    // entrance faces.
    const auto gb = notes->gb.find(b.bi);
    const auto gr = gbr.find(b.bi);
    const bool model = gb != notes->gb.end() && gr != gbr.end() && gr->second.size() == 4;
    const std::vector<wl2P>& outline = model ? gr->second : b.poly;
    int64_t front = -1;
    if (model) {
      front = frontsModelWall(gb->second, outline);
    } else if (houses) {
      // A noted front wall is used only if it is a valid index into this outline; otherwise
      // `streetWalls` picks the nearest wall.
      if (auto it = notes->front.find(b.bi); it != notes->front.end() && it->second >= 0 &&
                                             it->second < int64_t(outline.size()))
        front = it->second;
    }
    picks[size_t(k)] = Pick{f, model, &outline, streetWalls(outline, front, houses)};
  });
  // Planting stays sequential because each front claims ground and spends triangles that later
  // ones are tested against.
  for (size_t k = 0; k < st.bl.size(); ++k) {
    if (full()) break;
    if (!picks[k]) continue;
    const w3Bl& b = *st.bl[k];
    const auto& [f, model, outlineOf, walls] = *picks[k];
    const std::vector<wl2P>& outline = *outlineOf;
    skipGB = b.bi;
    if (model) skipBld = b.bi;
    const int64_t before = tris;
    for (size_t j = 0; j < walls.size(); j++) {
      const size_t i = size_t(walls[j]);
      const wl2P a = outline[i], e = outline[(i + 1) % outline.size()];
      auto [fr, m] = w3Frame(a, e);
      if (m < 2.5) continue;
      const auto mid = frontsAt(fr, m / 2, 0.5);
      // If a point 0.5 m out from the wall's middle falls inside the outline, the frame is rebuilt
      // from the other end with both axes reversed, so that beds grow outward.
      if (w3Inside(outline, mid[0], mid[1])) fr = w3F{e[0], e[1], -fr.dx, -fr.dz, -fr.nx, -fr.nz};
      // The middle 40 % of a model's entrance wall stays bare.
      const bool door = model && j == 0;
      // Shifting the seed by 0.37 gives a second wall its own planting. The bare span is
      // symmetric, 3 to 7 on a 10 m wall, so a reversed frame does not move it.
      wall(houses, fr, m, 0.37 * double(j) + f, door ? 0.3 * m : 0, door ? 0.7 * m : 0);
    }
    // Cleared so that the next building is tested against this one's surroundings again.
    skipGB = skipBld = -1;
    if (tris > before) st.count(houses ? "deco houses planted" : "deco shops / civic planted");
  }
}

}  // namespace ov::tile
