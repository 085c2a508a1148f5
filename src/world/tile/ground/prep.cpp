// The land preparation of a detail-3 tile: trees off pistes, lifts and golf surfaces,
// thinned towards the tree line, named by species; desert plants and farm buildings
// set aside for the land-use stage.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/base64.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/climate.h"
#include "world/tile/ground/farm_kind.h"
#include "world/tile/kit/lonlat.h"
#include "world/tile/ground/stages.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/ground/tile_state.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
using PrepPick = std::vector<std::pair<const char*, double>>;

// Adds up the weights until the sum passes r: with oak 0.4 and linden 0.2, r = 0.45 gives linden.
// An r at or above the full sum falls to the last entry, so the list must not be empty.
std::string prepPick(const PrepPick& l, double r) {
  double s = 0;
  for (const auto& [sp, w] : l) {
    s += w;
    if (s > r) return sp;
  }
  return l.back().first;
}


// Segments of a line in metres.
std::vector<wl2P> prepMetres(const wtPts& p, double mpu) {
  std::vector<wl2P> m;
  m.reserve(p.size());
  for (const auto& q : p) m.push_back({q[0] * mpu, q[1] * mpu});
  return m;
}

// Bounds of an area in the units it is tested in, widened by a margin.
struct PrepBox {
  // The default box is inverted (x1 < x0), so it contains no point; an empty point list returns it
  // as it is.
  double x0 = 0, z0 = 0, x1 = -1, z1 = -1;
  bool in(double x, double z) const { return x >= x0 && x <= x1 && z >= z0 && z <= z1; }
};
PrepBox prepBoxOf(const wtPts& p, double scale, double grow) {
  PrepBox b;
  if (p.empty()) return b;
  b.x0 = b.x1 = p[0][0] * scale;
  b.z0 = b.z1 = p[0][1] * scale;
  for (const auto& q : p) {
    b.x0 = std::min(b.x0, q[0] * scale), b.x1 = std::max(b.x1, q[0] * scale);
    b.z0 = std::min(b.z0, q[1] * scale), b.z1 = std::max(b.z1, q[1] * scale);
  }
  b.x0 -= grow, b.z0 -= grow, b.x1 += grow, b.z1 += grow;
  return b;
}

// A tree removed when within `clear` metres of the line, or inside the area (input units).
struct PrepCut {
  // In the space its shape is tested in: input units for an area, metres for a line.
  PrepBox box;
  bool area = false;
  // Borrowed from the land-use input that the tile state holds, which must outlive the cut.
  const wtPts* poly = nullptr;
  std::vector<wl2P> line;
  double clear = 0;
  // The box is a cheap first test. For a line it is already widened by `clear`, so it rejects
  // nothing the distance test would accept. The distance comparison is strict: a tree exactly 12 m
  // from a lift stays.
  bool hits(double u, double v, double x, double z, double mpu) const {
    if (area) return box.in(u, v) && lx3InPolyU(*poly, u, v);
    return box.in(x, z) && wl2Dist(line, x, z) < clear;
  }
};

// First-listed tree point within 1.5 m, found through 1.5 m cells.
struct PrepTreePoints {
  static constexpr double kR = 1.5;
  // Filled in list order, so the indexes in each cell ascend; at() relies on that.
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> cells;
  const std::vector<lx3Pt>* pts = nullptr;
  double mpu = 1;
  // Points without a name are left out, so they cannot hide a named point listed later.
  PrepTreePoints(const std::vector<lx3Pt>& p, double m) : pts(&p), mpu(m) {
    for (size_t i = 0; i < p.size(); ++i) {
      if (p[i].K.empty()) continue;
      cells[{w3FloorI(p[i].U * mpu / kR), w3FloorI(p[i].V * mpu / kR)}].push_back(i);
    }
  }
  // A cell is as wide as the search radius, so the 3 by 3 block around the tree covers every point
  // in reach. Returns null when none is near; otherwise the pointer leads into the caller's
  // vector.
  const std::string* at(double x, double z) const {
    const int64_t cx = w3FloorI(x / kR), cz = w3FloorI(z / kR);
    size_t best = SIZE_MAX;
    for (int64_t dz = -1; dz <= 1; ++dz)
      for (int64_t dx = -1; dx <= 1; ++dx) {
        auto it = cells.find({cx + dx, cz + dz});
        if (it == cells.end()) continue;
        for (size_t i : it->second) {
          // Later indexes in this cell are larger still and cannot replace an earlier-listed hit.
          if (i >= best) break;
          const auto& q = (*pts)[i];
          if (std::hypot(q.U * mpu - x, q.V * mpu - z) <= kR) best = i;
        }
      }
    return best == SIZE_MAX ? nullptr : &(*pts)[best].K;
  }
};

bool prepGolfCuts(const std::string& k) {
  return k == "tee" || k == "green" || k == "bunker" || k == "fairway" || k == "water_hazard" ||
         k == "driving_range" || k == "lateral_water_hazard";
}
}  // namespace

bool lx3On(const wtTileIn& t) { return t.V >= 2 && t.detail() >= 3; }

// Even-odd test: each edge crossed on one side of the point flips `in`. The paired `<` comparisons
// count a shared corner once and skip edges of constant v, which would divide by zero. The last
// point joins the first, so a closing point is not needed, and an empty polygon contains nothing.
bool lx3InPolyU(const wtPts& poly, double u, double v) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto& a = poly[i];
    const auto& b = poly[j];
    if ((v < b[1]) != (v < a[1]) && u < (b[0] - a[0]) * (v - a[1]) / (b[1] - a[1]) + a[0]) in = !in;
  }
  return in;
}

// A bush counts only in dry land: at dryness 0.6 it stays a tree, at 0.61 it does not.
bool lx3Hot(const std::string& sp, double dry) {
  return sp == "palm" || sp == "cactus" || sp == "joshua" || (sp == "bush" && dry > 0.6);
}

// The first matching rule wins, so the order of the tests matters: narrow regions stand before the
// broad ones that would swallow them. r selects within the weighted list, which makes the result
// repeatable for equal input.
std::string lx3SpeciesFor(int64_t kind, bool bu, double lon, double lat, double alt, double dry, double r) {
  const bool box = lon > -125 && lon < -66 && lat > 24 && lat < 50;
  const double al = std::fabs(lat);
  if (kind == 3) return "bush";
  if (kind == 2) {
    if (box && lat < 31 && lon > -98) return prepPick({{"cypress", 0.4}, {"willow", 0.3}, {"oak", 0.3}}, r);
    if (lat > 47) return prepPick({{"willow", 0.4}, {"aspen", 0.3}, {"birch", 0.3}}, r);
    return prepPick({{"willow", 0.4}, {"aspen", 0.35}, {"elm", 0.25}}, r);
  }
  if (box) {
    if (dry > 0.75 && !bu && lat < 34 && lon > -114 && lon < -110.5) return prepPick({{"cactus", 0.7}, {"bush", 0.3}}, r);
    if (dry > 0.6 && !bu && lat >= 34 && lat < 37.5 && lon < -114.3 && alt > 600 && alt < 1800)
      return prepPick({{"joshua", 0.6}, {"bush", 0.4}}, r);
    // Must follow the cactus and joshua rules, since it would otherwise take the cactus area and
    // the driest of the joshua area.
    if (dry > 0.75 && !bu) return "bush";
    if (dry > 0.6 && bu) return prepPick({{"palm", 0.4}, {"oak", 0.3}, {"pine", 0.3}}, r);
    if (lat < 28 && lon > -83 && lon < -79.8)
      return bu ? prepPick({{"palm", 0.55}, {"oak", 0.3}, {"pine", 0.15}}, r)
                : prepPick({{"palm", 0.25}, {"oak", 0.4}, {"pine", 0.35}}, r);
    if (lat < 30.6 && lon > -97.6 && lon < -80) {
      if (bu) return prepPick({{"palm", 0.3}, {"oak", 0.45}, {"pine", 0.25}}, r);
      if (kind == 1) return "pine";
      return prepPick({{"oak", 0.6}, {"pine", 0.25}, {"palm", 0.15}}, r);
    }
    if (lat < 34.6 && lon > -121 && lon < -117.15)
      return bu ? prepPick({{"palm", 0.4}, {"oak", 0.35}, {"pine", 0.25}}, r)
                : prepPick({{"oak", 0.7}, {"pine", 0.3}}, r);
    // The 2700 m rule comes before the 1800 m rule, which also matches at that height.
    if (lon > -117 && lon < -104 && alt > 2700) return prepPick({{"fir", 0.7}, {"aspen", 0.15}, {"pine", 0.15}}, r);
    if (lon > -117 && lon < -104 && alt > 1800) return prepPick({{"pine", 0.6}, {"aspen", 0.25}, {"fir", 0.15}}, r);
    if (lon < -120.8 && lat > 42)
      return kind == 1 ? "fir" : prepPick({{"fir", 0.5}, {"maple", 0.3}, {"aspen", 0.2}}, r);
    if (lat < 36.6 && lon > -95.5 && lon < -75.5)
      return kind == 1 ? "pine"
                       : prepPick({{"pine", 0.4}, {"oak", 0.35}, {"hickory", 0.1}, {"elm", 0.1}, {"maple", 0.05}}, r);
    if (lon > -104 && lon < -97)
      return kind == 1 ? "pine" : prepPick({{"aspen", 0.3}, {"elm", 0.35}, {"oak", 0.25}, {"linden", 0.1}}, r);
    if (lat > 47)
      return kind == 1 ? "fir" : prepPick({{"birch", 0.35}, {"aspen", 0.3}, {"maple", 0.2}, {"fir", 0.15}}, r);
    if (kind == 1) return prepPick({{"pine", 0.7}, {"fir", 0.3}}, r);
    return prepPick(
        {{"oak", 0.32}, {"maple", 0.32}, {"elm", 0.1}, {"hickory", 0.1}, {"beech", 0.08}, {"linden", 0.08}}, r);
  }
  // From here on latitude counts by its absolute value, so both hemispheres share these rules.
  if (dry > 0.75 && !bu) return "bush";
  if (al < 24) return bu ? prepPick({{"palm", 0.5}, {"oak", 0.5}}, r) : prepPick({{"oak", 0.6}, {"palm", 0.4}}, r);
  if (kind == 1) return al > 50 ? "fir" : prepPick({{"pine", 0.6}, {"fir", 0.4}}, r);
  if (al > 55) return prepPick({{"birch", 0.5}, {"aspen", 0.3}, {"fir", 0.2}}, r);
  if (al > 45) return prepPick({{"beech", 0.3}, {"oak", 0.3}, {"birch", 0.2}, {"maple", 0.2}}, r);
  return prepPick({{"oak", 0.4}, {"linden", 0.2}, {"maple", 0.2}, {"elm", 0.2}}, r);
}

// Writes one letter per entry of st->sp, in order. A species without a letter, such as "teak", is
// written as 'o' so that later letters keep their places. Without state or species the line is
// left out.
std::string lx3TreeSpLine(const lx3TileState* st) {
  if (!st || st->sp.empty()) return "";
  static const std::map<std::string, char> kLetters = {
      {"oak", 'o'},   {"maple", 'm'},  {"pine", 'p'},   {"fir", 'f'},     {"birch", 'b'},   {"aspen", 'a'},
      {"elm", 'e'},   {"beech", 'z'},  {"hickory", 'h'}, {"willow", 'w'}, {"cherry", 'c'},  {"linden", 'l'},
      {"catalpa", 'k'}, {"cypress", 'y'}, {"bush", 'u'}, {"palm", 'P'},   {"cactus", 'C'},  {"joshua", 'J'}};
  std::string s;
  s.reserve(st->sp.size());
  for (const auto& sp : st->sp) {
    auto it = kLetters.find(sp);
    s += it == kLetters.end() ? 'o' : it->second;
  }
  return fmt::format("  <treeSp s=\"{}\"/>", s);
}

// Works on its own copy of the tile, so the caller's is unchanged. When lx3On is false the tile
// comes back without lx3 state. Otherwise each tree passes the cuts, then the thinning, then the
// naming, and last the split between trees and desert plants.
wtTileIn lx3Prep(wtTileIn t, double mpu) {
  if (!lx3On(t)) return t;
  auto st = std::make_shared<lx3TileState>();
  // The state keeps its own copy of the land-use input, or an empty one. The cuts, woods and tree
  // points below all point into it.
  st->in = t.LX ? std::make_shared<const lx3In>(*t.LX) : std::make_shared<const lx3In>();
  const lx3In& lx = *st->in;

  // Heights only when the text gives exactly N·N samples; else every tree stands at HMin.
  std::string bytes;
  const int64_t N = t.N;
  // Two bytes a sample. The range check on N comes first, so the size product is formed only from
  // a positive, bounded N.
  const bool heights = N > 0 && N <= 65536 && base64Decode(t.H, bytes) && bytes.size() == size_t(N) * size_t(N) * 2;
  const double E = t.Units * mpu;
  auto altAt = [&](double x, double z) {
    if (!heights) return t.HMin;
    // Nearest sample, clamped, so a tree outside the tile takes the height at the edge.
    auto idx = [&](double v) { return std::clamp<int64_t>(w3RoundI(v / E * double(N - 1)), 0, N - 1); };
    const size_t k = size_t(idx(z) * N + idx(x)) * 2;
    // Low byte first; going through uint8_t stops a negative char from extending its sign. A
    // sample of 30000 with HQ 0.1 and HMin 200 gives 3200 m.
    const unsigned s = unsigned(uint8_t(bytes[k])) | unsigned(uint8_t(bytes[k + 1])) << 8;
    return double(s) * t.HQ + t.HMin;
  };

  lx3Density dens;  // by the mean point of each footprint
  // Runs before farm buildings are taken out of t.Bld, so they count towards the density too.
  for (const auto& b : t.Bld) {
    if (b.Pts.empty()) continue;
    double x = 0, z = 0;
    for (const auto& p : b.Pts) x += p[0], z += p[1];
    x = x / double(b.Pts.size()) * mpu, z = z / double(b.Pts.size()) * mpu;
    dens.add(x, z);
  }

  std::vector<PrepCut> cuts;
  for (const auto& p : lx.Piste) {
    PrepCut c;
    // Only A == 1 with three or more points is an area; anything else is treated as a line.
    if (p.A == 1 && p.P.size() >= 3) {
      c.area = true, c.poly = &p.P, c.box = prepBoxOf(p.P, 1, 0);
    } else {
      if (p.P.size() < 2) continue;
      // Widths below 2 m count as 2: width 0 clears 1 + 4 = 5 m, width 10 clears 5 + 4 = 9 m.
      c.clear = std::max(2.0, p.W) * 0.5 + 4;
      c.line = prepMetres(p.P, mpu), c.box = prepBoxOf(p.P, mpu, c.clear);
    }
    cuts.push_back(std::move(c));
  }
  for (const auto& l : lx.Lift) {
    if (l.P.size() < 2) continue;
    PrepCut c;
    c.clear = 12, c.line = prepMetres(l.P, mpu), c.box = prepBoxOf(l.P, mpu, 12);
    cuts.push_back(std::move(c));
  }
  for (const auto& g : lx.Golf) {
    if (!prepGolfCuts(g.K) || g.P.size() < 3) continue;
    PrepCut c;
    c.area = true, c.poly = &g.P, c.box = prepBoxOf(g.P, 1, 0);
    cuts.push_back(std::move(c));
  }
  std::vector<std::pair<PrepBox, const lx3Area*>> woods;
  // A wood without a name is skipped, since it would end the search below with no species found.
  for (const auto& w : lx.Woods)
    if (w.P.size() >= 3 && !w.K.empty()) woods.push_back({prepBoxOf(w.P, 1, 0), &w});
  const PrepTreePoints points(lx.TreeS, mpu);

  std::vector<std::vector<double>> trees;
  trees.reserve(t.Trees.size());
  for (auto& row : t.Trees) {
    // A row without a height passes through untouched and gets no species entry.
    if (row.size() < 3) {
      trees.push_back(std::move(row));
      continue;
    }
    const double u = row[0], v = row[1], x = u * mpu, z = v * mpu;
    if (std::any_of(cuts.begin(), cuts.end(), [&](const PrepCut& c) { return c.hits(u, v, x, z, mpu); })) continue;
    const int64_t kind = row.size() >= 4 ? w3TruncI(row[3]) : 0;
    const auto [lon, lat] = lx3LonLat(t, mpu, x, z);
    const double alt = altAt(x, z);
    const double T = lx3Treeline(lon, lat);
    const double r1 = wl2Hash(1.37 * x + 3.1, 0.91 * z + 7.7);
    // A tree stays when its hash does not exceed the product of the two survival shares. The hash
    // depends on position alone, so the same trees go each time.
    if (r1 > (1 - lx3IceCap(lon, lat, alt)) * (1 - w3Smooth(T - 250, T, alt))) continue;
    const double dry = lx3Dry(lon, lat, alt);
    std::string sp;
    // A named tree point takes precedence over a surrounding wood, and a wood over the regional
    // rules.
    if (const std::string* k = points.at(x, z)) sp = *k;
    if (sp.empty())
      for (const auto& [box, w] : woods)
        if (box.in(u, v) && lx3InPolyU(w->P, u, v)) {
          sp = w->K == "broadevergreen" ? "oak" : w->K;
          break;
        }
    // Uses a different hash from the thinning. With r1, survivors near the tree line would all
    // have low values and lean to the first species in each list.
    if (sp.empty())
      sp = lx3SpeciesFor(kind, dens.builtUp(x, z), lon, lat, alt, dry, wl2Hash(0.77 * z + 1.3, 1.19 * x + 4.4));
    const bool inside = x >= 0 && x <= E && z >= 0 && z <= E;
    // Plants leave the tree list wherever they stand, but only those inside the tile are kept for
    // later; the others are dropped.
    if (lx3Hot(sp, dry)) {
      if (inside) st->plants.push_back({x, z, row[2], kind, sp});
      continue;
    }
    // Pushed in the same order as the rows. Trees outside the tile keep their row without a
    // species, so the two lists can differ in length.
    if (inside) st->sp.push_back(sp);
    trees.push_back(std::move(row));
  }
  t.Trees = std::move(trees);

  std::vector<wtBldIn> keep;
  keep.reserve(t.Bld.size());
  for (auto& b : t.Bld) {
    // An empty kind means an ordinary building, which stays in the tile.
    const std::string k = lx3FarmKind(&lx, mpu, b);
    if (k.empty())
      keep.push_back(std::move(b));
    else
      (k == "cooling" ? st->coolB : st->farmB).push_back(std::move(b));
  }
  t.Bld = std::move(keep);
  t.lx3 = std::move(st);
  return t;
}

// Farm buildings first, cooling towers after them, as copies; empty for a tile that was not
// prepared.
std::vector<wtBldIn> lx3MapBuildings(const wtTileIn& t) {
  if (!t.lx3) return {};
  std::vector<wtBldIn> b = t.lx3->farmB;
  b.insert(b.end(), t.lx3->coolB.begin(), t.lx3->coolB.end());
  return b;
}

}  // namespace ov::tile
