/*
 * Adapts a tile's input to its road corridors in two stages that are called separately. The first
 * widens the roads by their lane plans, narrows some of them again, joins road heights, and then
 * pushes points and footprints out of corridors built from the finished roads. The second blends
 * the ground grid toward the road heights of the input it is given. Tile units are multiplied by
 * mpu on the way in and divided by it on the way out, since corridors and clearances are in
 * metres. Work handed to the pool writes only its own item or grid point, so the result does not
 * depend on the number of workers.
 */
#include "world/tile/streets/fitting.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <tuple>

#include "world/tile/kit/footprints.h"
#include "world/tile/kit/poly_area.h"
#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/ground/photo_sampling.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/lanes.h"
#include "world/tile/streets/markings/lane_plans.h"
#include "world/tile/streets/stages.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/work_pool.h"
namespace ov::tile {
namespace {
using FtP = std::array<double, 2>;
using FitPoly = std::vector<FtP>;

// Samples along one footprint edge or service segment; a longer run is cut short
// (no footprint or service road of the world is 32 km across).
constexpr int64_t kFitMaxSamples = 1 << 16;
// Grid rows per job of the ground fit.
constexpr int64_t kFitGroundRows = 16;
// Lamps, trees, signs or poles per job of the pushes off the roads.
constexpr size_t kFitItemsPerJob = 256;

FitPoly fitScaled(const wtPts& pts, double mpu) {
  FitPoly out;
  out.reserve(pts.size());
  for (const auto& q : pts) out.push_back({q[0] * mpu, q[1] * mpu});
  return out;
}

// Going to metres and back can change the last bits of a coordinate, so the building passes write
// points back only after a real move.
wtPts fitUnscaled(const FitPoly& pts, double mpu) {
  wtPts out;
  out.reserve(pts.size());
  for (const auto& q : pts) out.push_back({q[0] / mpu, q[1] / mpu});
  return out;
}

// Calls f(i) for every i in [0, n) on the tile workers; f must write only item i's data.
void fitEach(size_t n, const std::function<void(size_t)>& f) {
  // Rounded up so that the last, partly filled job is kept: 300 items make 2 jobs, 0 to 255 and
  // 256 to 299.
  const size_t jobs = (n + kFitItemsPerJob - 1) / kFitItemsPerJob;
  wtPoolRun(int(jobs), wtWorkers() - 1, [&](int j) {
    for (size_t i = size_t(j) * kFitItemsPerJob; i < std::min(n, size_t(j + 1) * kFitItemsPerJob); i++) f(i);
  });
}

// The smooth step of a fading weight v in [0, 1].
double fitSmooth(double v) { return (3 - 2 * v) * v * v; }

// Linear between the two points around the nearest spot; it reads y[n.i + 1], so the corridor
// needs a height for both ends of that segment.
double fitYAt(const w3FitRd& c, const w3FitRd::Near& n) { return c.y[n.i] + n.t * (c.y[n.i + 1] - c.y[n.i]); }

bool fitNarrowable(const std::string& k) {
  static const char* const kinds[] = {"residential", "living_street", "unclassified", "tertiary", "service"};
  return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* s) { return k == s; });
}
}  // namespace

// Only type 3, or a tree under 6 m, gets more than the least clearance of 1.1 m. A tree of type 0
// and 4 m gives 0.46 * 4 - 0.3 = 1.54; one of type 3 and 10 m gives 6.3, cut to 2.5.
double w3TreeClr(const std::vector<double>& tree) {
  if (tree.size() < 3) return 1.1;
  const double h = std::fmax(1.5, std::fmin(30.0, tree[2]));
  const int64_t type = tree.size() >= 4 ? w3TruncI(tree[3]) : 0;
  double c;
  if (type == 1) c = h < 6 ? 0.3 * h : 0;
  else if (type == 3) c = 0.66 * h;
  else c = h < 6 ? 0.46 * h * (type == 2 ? 1.25 : 1) : 0;
  return std::clamp(c - 0.3, 1.1, 2.5);
}

// Roads of c and t are paired by index, so differing counts end the pass. It first finds for each
// road the width its obstacles allow and the least width it may have, then settles one width per
// group of like-named pieces, and only then writes widths.
int w3FitShrink(wtTileIn& c, const wtTileIn& t, double mpu) {
  if (c.Roads.size() != t.Roads.size() || !(mpu > 0)) return 0;
  struct Obstacle {
    double x, z, clr;
  };
  std::vector<Obstacle> obs;
  // Trees count with a flat 1.1 m here, the least that w3TreeClr returns; a larger clearance is
  // left to the later push of the trees.
  for (const auto& l : t.Lamps) obs.push_back({l[0] * mpu, l[1] * mpu, 0.7});
  for (const auto& tr : t.Trees)
    if (tr.size() >= 2) obs.push_back({tr[0] * mpu, tr[1] * mpu, 1.1});
  if (obs.empty()) return 0;
  const size_t n = c.Roads.size();
  std::vector<double> allowed(n), minimum(n);
  for (size_t i = 0; i < n; i++) {
    const wtRoadIn& r = c.Roads[i];
    const double cur = r.Width, orig = t.Roads[i].Width;
    // A road skipped below keeps its current width as its minimum too, and through the largest
    // minimum it holds its whole group at about that width.
    allowed[i] = minimum[i] = cur;
    if (!fitNarrowable(r.Kind) || r.Bridge == 1 || r.Layer != 0 || r.Pts.size() < 2 || !(cur / 2 > orig / 2 + 0.05) ||
        !(cur <= 60))
      continue;
    const w3Lanes lp = w3LaneCounts(w3LaneInOf(r));
    // The half width never goes below half the mapped width, nor below half of what the lane plan
    // needs: 3 m per lane, gut on both sides in full, pL and pR at 85 %.
    double floor = std::max(orig / 2, 0.5 * (0.85 * (lp.pL + lp.pR) + 2 * lp.gut + 3 * double(lp.nF + lp.nB + lp.nC)));
    if (r.WTag > 0 && r.WTag <= 40) floor = std::max(floor, r.WTag / 2);
    if (!(floor < cur / 2 - 0.05)) continue;
    w3FitRd cor;
    if (!w3FitRoadOf(r, c.HMin, mpu, cor)) continue;
    double h = cur / 2;
    for (const auto& o : obs) {
      const auto nr = cor.near(o.clr + cur / 2, o.x, o.z);
      // An obstacle closer to the centre line than a quarter of the mapped width (1.5 m on a 6 m
      // road) or past the road's end has no say.
      if (!nr.within || !(nr.d >= 0.5 * orig / 2) || w3FitPastEnd(cor, o.x, o.z)) continue;
      const double v = nr.d - o.clr - 0.01;
      // With a floor of 3 m, a lamp 3.9 m out gives 3.9 - 0.7 - 0.01 = 3.19 and so a width of
      // 6.38. A lamp 3.5 m out would need 2.79, under the floor, so it is ignored here and left to
      // the push.
      if (v < h && v >= floor) h = v;
    }
    allowed[i] = 2 * h, minimum[i] = 2 * floor;
  }
  // Pieces of one named street agree on one width.
  using Key = std::tuple<std::string, std::string, int64_t>;
  std::map<Key, std::pair<double, double>> groups;
  auto grouped = [&](const wtRoadIn& r) { return !r.Name.empty() && r.Bridge != 1 && r.Layer == 0; };
  // The key contains the width, so it must be taken before a road's own Width is written;
  // afterwards it would name another group.
  auto keyOf = [](const wtRoadIn& r) { return Key{r.Name, r.Kind, w3RoundI(10 * r.Width)}; };
  for (size_t i = 0; i < n; i++) {
    if (!grouped(c.Roads[i])) continue;
    auto [it, fresh] = groups.try_emplace(keyOf(c.Roads[i]), allowed[i], minimum[i]);
    // Keeps the smallest allowed width and the largest minimum of the group. Allowed 6.4 and 6.6
    // with minimums 6.0 and 6.5 end at 6.5 for all pieces.
    if (!fresh) it->second = {std::fmin(it->second.first, allowed[i]), std::fmax(it->second.second, minimum[i])};
  }
  int count = 0;
  for (size_t i = 0; i < n; i++) {
    wtRoadIn& r = c.Roads[i];
    double b = allowed[i];
    if (grouped(r)) {
      const auto& g = groups.at(keyOf(r));
      b = std::fmax(g.first, g.second);
    }
    if (b < r.Width - 0.02) {
      // Rounded to whole centimetres; a gain of 2 cm or less is not worth a change and is not
      // counted.
      r.Width = double(w3RoundI(100 * b)) / 100;
      count++;
    }
  }
  return count;
}

// Roads are handled from the most to the least important, and each is pulled only by those before
// it, whose heights are already final. A road without exactly one height per point takes no part.
void w3FitJoins(wtTileIn& t, double mpu, bool scan) {
  struct Cand {
    size_t i;
    w3FitRd f;
    int rank;
    double w, l;
    int64_t lay;
  };
  std::vector<Cand> cs;
  for (size_t i = 0; i < t.Roads.size(); i++) {
    const wtRoadIn& r = t.Roads[i];
    w3FitRd f;
    if (r.Pts.size() < 2 || r.Y.size() != r.Pts.size() || !w3FitRoadOf(r, t.HMin, mpu, f)) continue;
    const double l = f.length();
    cs.push_back({i, std::move(f), w3RankOf(r.Kind), r.Width, l, r.Layer});
  }
  // Widths within 0.3 m count as equal and the longer road goes first; full ties keep the input
  // order.
  std::stable_sort(cs.begin(), cs.end(), [](const Cand& a, const Cand& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (std::fabs(a.w - b.w) > 0.3) return a.w > b.w;
    return a.l > b.l;
  });
  // The corridors in the sorted order; a join replaces points and heights, never boxes.
  std::vector<w3FitRd> fs;
  fs.reserve(cs.size());
  for (const auto& c : cs) fs.push_back(c.f);
  // The reach of 12.3 m is the 0.3 m margin plus the 12 m fade used below; a smaller one would
  // miss roads that still pull.
  const w3FitGrid grid(fs, 12.3, scan);
  std::vector<uint32_t> cand;
  for (size_t k = 0; k < cs.size(); k++) {
    if (fs[k].brid) continue;
    const w3FitRd& own = fs[k];
    FitPoly pts{own.p[0]};
    std::vector<double> hs{own.y[0]};
    bool tooMany = false;
    for (size_t j = 1; j < own.p.size() && !tooMany; j++) {
      const FtP a = own.p[j - 1], b = own.p[j];
      // The negated floor rounds up, so pieces are at most 6 m long: a 20 m segment gets 4 pieces
      // of 5 m. Without the added points a long segment could not follow the 12 m fade.
      const int64_t m = -w3FloorI(-std::hypot(b[0] - a[0], b[1] - a[1]) / 6);
      // A hostile road of thousands of kilometres is left as it is.
      if (m > kMaxRoadSegSteps || int64_t(pts.size()) + m > int64_t(kMaxRoadPoints)) tooMany = true;
      for (int64_t q = 1; q < m && !tooMany; q++) {
        const double f = double(q) / double(m);
        pts.push_back({a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])});
        hs.push_back(own.y[j - 1] + f * (own.y[j] - own.y[j - 1]));
      }
      pts.push_back(b);
      hs.push_back(own.y[j]);
    }
    // Nothing has been written to the tile or to fs at this stage, so the road stays whole.
    if (tooMany) continue;
    bool changed = false;
    for (size_t j = 0; j < pts.size(); j++) {
      double W = 0, T = 0;
      grid.at(pts[j][0], pts[j][1], 12.3, cand);
      for (uint32_t f : cand) {
        // Stopping here relies on the candidates coming in ascending order of index, which is the
        // order of importance.
        if (f >= k) break;
        const w3FitRd& g = fs[f];
        if (g.brid != own.brid || cs[f].lay != cs[k].lay) continue;
        const double reach = g.hw + 0.3;
        const auto n = g.near(reach + 12, pts[j][0], pts[j][1]);
        // A point beyond the end of the other road is not pulled by it unless it lies within 1 m
        // of its line.
        if (!n.within || (n.d > 1 && w3FitPastEnd(g, pts[j][0], pts[j][1]))) continue;
        // Full weight up to the reach, then a smooth fall to 0 over 12 m: 6 m beyond it the weight
        // is 0.5, 3 m beyond it about 0.84.
        const double w = n.d <= reach ? 1 : fitSmooth(1 - (n.d - reach) / 12);
        // The strongest pull alone sets the target, with no mixing of roads; on a tie the earlier
        // and more important road keeps it.
        if (w > W + 1e-9) W = w, T = fitYAt(g, n);
      }
      if (W > 0 && std::fabs(T - hs[j]) > 0.005) {
        hs[j] += W * (T - hs[j]);
        changed = true;
      }
    }
    // An unchanged road keeps its input points and does not receive the added ones.
    if (!changed) continue;
    wtRoadIn& r = t.Roads[cs[k].i];
    r.Pts = fitUnscaled(pts, mpu);
    r.Y.clear();
    // Corridor heights are relative to HMin, so it is added back for the tile.
    for (double h : hs) r.Y.push_back(h + t.HMin);
    // The corridor is updated as well, so that lesser roads later in the order join the new
    // heights and not the old ones.
    fs[k].p = std::move(pts);
    fs[k].y = std::move(hs);
  }
}

bool w3FitAcross(const w3FitGrid& g, const FitPoly& poly) {
  std::vector<w3FitCand> cand;
  for (size_t i = 0; i < poly.size(); i++) {
    const FtP a = poly[i], b = poly[(i + 1) % poly.size()];
    const double L = std::hypot(b[0] - a[0], b[1] - a[1]);
    for (int64_t j = 0; j < kFitMaxSamples && double(j) + 0.5 < L; j++) {
      const double f = (double(j) + 0.5) / L;
      const FtP s{a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])};
      g.at(s[0], s[1], 0, cand);
      for (const w3FitCand& e : cand) {
        const w3FitRd& c = g.roads()[e.i];
        w3FitRd::Near n;
        if (!c.brid && c.building && c.hw > 0.3 && w3FitCounts(c, c.hw - 0.3, s, n, e.from, e.to)) return true;
      }
    }
  }
  return false;
}

// Pushes each corner on its own and then judges the deformed footprint as a whole. The result can
// be shorter than the input, so indices do not carry over.
std::vector<wtBldIn> w3FitBuildings(const std::vector<wtBldIn>& bs, const w3FitGrid& g, double mpu) {
  if (bs.empty()) return bs;
  std::vector<wtBldIn> out;
  out.reserve(bs.size());
  for (const auto& b : bs) {
    if (b.Pts.size() < 3) {
      out.push_back(b);
      continue;
    }
    const FitPoly P = fitScaled(b.Pts, mpu);
    double x0 = P[0][0], z0 = P[0][1], x1 = x0, z1 = z0;
    for (const auto& q : P) x0 = std::fmin(x0, q[0]), z0 = std::fmin(z0, q[1]), x1 = std::fmax(x1, q[0]), z1 = std::fmax(z1, q[1]);
    const bool near = std::any_of(g.roads().begin(), g.roads().end(), [&](const w3FitRd& c) {
      // This margin must stay at least as large as the 1.5 m push below, or footprints that need
      // moving would skip it.
      const double m = c.hw + 1.5;
      return !c.brid && c.building && c.hi[0] + m > x0 && c.lo[0] - m < x1 && c.hi[1] + m > z0 && c.lo[1] - m < z1;
    });
    if (!near) {
      out.push_back(b);
      continue;
    }
    FitPoly Q;
    bool moved = false;
    for (const auto& q : P) {
      Q.push_back(w3FitOut(g, true, 1.5, q).second);
      if (std::hypot(Q.back()[0] - q[0], Q.back()[1] - q[1]) > 0.005) moved = true;
    }
    const double A = w3Area(P);
    // Dropped when the footprint had no area, when under a quarter of it is left (24 of 100 square
    // metres), or when a road still crosses it.
    if (A == 0 || w3Area(Q) / A < 0.25 || w3FitAcross(g, Q)) continue;
    out.push_back(b);
    if (moved) out.back().Pts = fitUnscaled(Q, mpu);
  }
  return out;
}

// Never drops a building: a footprint that cannot be moved well keeps its points. Each service
// road works on the shape left by the ones before it.
std::vector<wtBldIn> w3FitSvcBuildings(const std::vector<wtBldIn>& bs, const std::vector<w3FitRd>& cs, double mpu) {
  std::vector<const w3FitRd*> svc;
  for (const auto& c : cs)
    if (c.svc && !c.brid && c.p.size() > 1) svc.push_back(&c);
  if (svc.empty() || bs.empty()) return bs;
  std::vector<wtBldIn> out = bs;
  for (auto& b : out) {
    if (b.Pts.size() < 3) continue;
    const FitPoly P = fitScaled(b.Pts, mpu);
    double x0 = P[0][0], z0 = P[0][1], x1 = x0, z1 = z0;
    for (const auto& q : P) x0 = std::fmin(x0, q[0]), z0 = std::fmin(z0, q[1]), x1 = std::fmax(x1, q[0]), z1 = std::fmax(z1, q[1]);
    FitPoly C = P;
    bool changed = false;
    for (const w3FitRd* s : svc) {
      const double t = s->hw + 0.3;
      if (!(x0 <= s->hi[0] + t && x1 >= s->lo[0] - t && z0 <= s->hi[1] + t && z1 >= s->lo[1] - t)) continue;
      // The service road that leads to this building never moves it.
      if (w3PolyDist(C, s->p.front()) < 1 || w3PolyDist(C, s->p.back()) < 1) continue;
      // A road that runs through the footprint leaves it alone. It is sampled every 0.5 m, and a
      // segment of zero length is tested once at its start.
      bool through = false;
      for (size_t i = 0; i + 1 < s->p.size() && !through; i++) {
        const FtP a = s->p[i], e = s->p[i + 1];
        const double L = std::hypot(e[0] - a[0], e[1] - a[1]);
        for (int64_t j = 0; j < kFitMaxSamples && 0.5 * double(j) <= L && !through; j++) {
          const double f = L > 0 ? 0.5 * double(j) / L : 0;
          through = w3Inside(C, a[0] + f * (e[0] - a[0]), a[1] + f * (e[1] - a[1]));
        }
      }
      if (through) continue;
      FitPoly W = C;
      bool any = false, giveUp = false;
      for (auto& q : W) {
        w3FitRd::Near n;
        if (!w3FitCounts(*s, t, q, n)) continue;
        // One corner that needs more than 2.6 m cancels this road's whole push, since only the
        // copy W was changed. With t at 3.3 m, a corner 0.5 m from the centre line needs 2.8 m and
        // gives up; one at 1 m moves 2.31 m.
        if (t - n.d > 2.6) {
          giveUp = true;
          break;
        }
        const double m = t - n.d + 0.01;
        q = {q[0] + m * n.u[0], q[1] + m * n.u[1]};
        any = true;
      }
      if (!giveUp && any) C = std::move(W), changed = true;
    }
    if (!changed) continue;
    const double A = w3Area(P);
    // The sum of all pushes must leave at least 66 % of the original area, otherwise the original
    // points stay.
    if (A != 0 && w3Area(C) / A >= 0.66) b.Pts = fitUnscaled(C, mpu);
  }
  return out;
}

wtTileIn w3TileForOn(wtTileIn t, double mpu, bool scan) {
  // Which buildings the tile builds, from their points as the Hub sent them: the pushes
  // below move points by amounts that differ between neighbours in their last bits.
  wtMarkHeld(t);
  wtTileIn t2 = wta3RoadWidths(wl3LaneTile(t), mpu);
  if (t2.V < 2 || t2.detail() < 3 || !(mpu > 0)) return t2;
  wtTileIn c = t2;
  // Taken before the narrowing, so these corridors still have the full lane-plan widths; moving
  // this below w3FitShrink would make both grids alike in width.
  const std::vector<w3FitRd> before = w3FitRoads(c, mpu);
  w3FitShrink(c, t, mpu);
  w3FitJoins(c, mpu, scan);
  const std::vector<w3FitRd> after = w3FitRoads(c, mpu);
  if (after.empty()) return t2;
  // Every push below reaches at most 5.5 m past a corridor's edge.
  const w3FitGrid gB(before, 5.5, scan), gA(after, 5.5, scan);
  auto out = [&](const w3FitGrid& g, double r, FtP p) { return w3FitOut(g, false, r, p).second; };
  // Signs and poles are pushed off the wide corridors first and off the final ones second, while
  // lamps and trees see only the final ones.
  auto twice = [&](double r, double u, double v) {
    const FtP q = out(gA, r, out(gB, r, {u * mpu, v * mpu}));
    return FtP{q[0] / mpu, q[1] / mpu};
  };
  // Each lamp, tree, sign and pole is pushed on its own, so they go to the workers.
  fitEach(c.Lamps.size(), [&](size_t i) {
    auto& l = c.Lamps[i];
    const FtP q = out(gA, 0.7, {l[0] * mpu, l[1] * mpu});
    l = {q[0] / mpu, q[1] / mpu};
  });
  // Workers record the outcome in the tree's own slot, and the list is rebuilt afterwards on one
  // thread, which keeps the input order when trees are left out.
  std::vector<std::pair<bool, FtP>> treeAt(t2.Trees.size(), {false, FtP{0, 0}});
  fitEach(t2.Trees.size(), [&](size_t i) {
    const auto& tr = t2.Trees[i];
    if (tr.size() < 2) return;
    const auto [ok, q] = w3FitOut(gA, false, w3TreeClr(tr), {tr[0] * mpu, tr[1] * mpu});
    // A tree is left out when the push finds no free place or when the place found is at a corner.
    treeAt[i] = {ok && !w3FitAtCorner(gA, q), q};
  });
  c.Trees.clear();
  for (size_t i = 0; i < t2.Trees.size(); i++) {
    if (!treeAt[i].first) continue;
    const FtP q = treeAt[i].second;
    c.Trees.push_back(t2.Trees[i]);
    c.Trees.back()[0] = q[0] / mpu, c.Trees.back()[1] = q[1] / mpu;
  }
  fitEach(c.Signs.size(), [&](size_t i) {
    auto& s = c.Signs[i];
    const FtP q = twice(0.8, s.U, s.V);
    s.U = q[0], s.V = q[1];
  });
  // These pointers go into c.Power, so none of its point lists may grow or shrink until the
  // workers are done.
  std::vector<decltype(&c.Power[0].Pts[0])> poles;
  for (auto& p : c.Power)
    for (auto& q : p.Pts) poles.push_back(&q);
  fitEach(poles.size(), [&](size_t i) {
    auto& q = *poles[i];
    q = twice(0.7, q[0], q[1]);
  });
  // The service road pass runs second because it must see the footprints as the first push left
  // them.
  c.Bld = w3FitSvcBuildings(w3FitBuildings(t2.Bld, gA, mpu), after, mpu);
  c.Bp = w3FitSvcBuildings(w3FitBuildings(t2.Bp, gA, mpu), after, mpu);
  // Moves points only and removes none, so an outline keeps its number of points whatever shape
  // results.
  auto pushAll = [&](wtPts& pts, double r) {
    for (auto& q : pts) {
      const FtP m = out(gA, r, {q[0] * mpu, q[1] * mpu});
      q = {m[0] / mpu, m[1] / mpu};
    }
  };
  for (auto& p : c.Park) pushAll(p.Pts, 3.3);
  for (auto& g : c.Green) pushAll(g.Pts, 0.4);
  return c;
}

wtTileIn wl3TileFor(wtTileIn t, double mpu) { return w3TileForOn(std::move(t), mpu, false); }

void w3FitGroundOn(const wtTileIn& t, wtGround& grid, double mpu, bool scan) {
  // The size is bounded before n * n is formed, and a height list too short for the grid leaves
  // the ground as it is.
  if (t.V < 2 || t.detail() < 3 || grid.n <= 0 || grid.n > kMaxTileN || grid.h.size() < size_t(grid.n * grid.n)) return;
  std::vector<w3FitRd> cs;
  for (auto& c : w3FitRoads(t, mpu))
    if (!c.brid && !c.y.empty()) cs.push_back(std::move(c));
  if (cs.empty()) return;
  // Lengths are measured, and the order sorted, while cs still holds the corridors; they are moved
  // out of it only after that.
  std::vector<double> len(cs.size());
  std::vector<size_t> ord(cs.size());
  for (size_t i = 0; i < cs.size(); i++) len[i] = cs[i].length(), ord[i] = i;
  // The most important road is applied last and has the final say.
  std::stable_sort(ord.begin(), ord.end(), [&](size_t a, size_t b) {
    if (cs[a].rank != cs[b].rank) return cs[a].rank < cs[b].rank;
    if (std::fabs(cs[a].hw - cs[b].hw) > 0.15) return cs[a].hw < cs[b].hw;
    return len[a] < len[b];
  });
  std::vector<w3FitRd> sorted;
  sorted.reserve(cs.size());
  for (size_t i : ord) sorted.push_back(std::move(cs[i]));
  // The 13.5 m are the 3.5 m of full weight beside the road plus the 10 m fade, and the lookup
  // below must use the same reach.
  const w3FitGrid g(sorted, 13.5, scan);
  const int64_t n = grid.n;
  // Every grid point reads and writes only its own height: rows go to the workers in bands.
  wtPoolRun(int((n + kFitGroundRows - 1) / kFitGroundRows), wtWorkers() - 1, [&](int job) {
    // One list per job, since a shared one would be overwritten by other workers.
    std::vector<w3FitCand> cand;
    for (int64_t k = int64_t(job) * kFitGroundRows; k < std::min(n, int64_t(job + 1) * kFitGroundRows); k++)
      for (int64_t l = 0; l < n; l++) {
        const double x = double(l) * grid.cell, z = double(k) * grid.cell;
        double h = grid.h[size_t(l + k * n)];
        g.at(x, z, 13.5, cand);
        for (const w3FitCand& e : cand) {
          const w3FitRd& c = sorted[e.i];
          const double b = c.hw + 3.5;
          const auto nr = c.near(b + 10, x, z, e.from, e.to);
          if (!nr.within) continue;
          const double w = nr.d <= b ? 1 : fitSmooth(1 - (nr.d - b) / 10);
          // Each road blends into the result of the ones before it, so the order of the candidates
          // matters and a last road with weight 1 replaces them all. Ground at 0 that lies 5 m
          // into the fade of a road at 2 m gets weight 0.5 and becomes 1 m.
          h += w * (fitYAt(c, nr) - h);
        }
        grid.h[size_t(l + k * n)] = h;
      }
  });
}

void wl3FitGround(wtTileIn& t, wtGround& grid, double mpu) { w3FitGroundOn(t, grid, mpu, false); }

}  // namespace ov::tile
