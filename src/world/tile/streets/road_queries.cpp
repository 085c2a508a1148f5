// What the street stages and the later stages ask the street state while they place
// things: sidewalks, roads and decks under a point, free spots, buildings and lamps near.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/stroke_font.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
constexpr double kRqCell = 32;
// Above this many cells, a 64 by 64 block or about 2 km square, a road goes to wide_ and a query
// takes every road.
constexpr int64_t kRqMaxCells = 4096;
// Segment cells: 16 m, or wider when the roads spread over more than 512 of them a side.
constexpr double kRqSegCell = 16;
constexpr int64_t kRqSegSide = 512;
constexpr double kRqPi = 3.14159265358979323846;
}  // namespace

// Builds two indexes: road boxes in 32 m cells for near, and single segments in finer cells for
// segsNear. Both store positions in rds, so the grid has to be built again whenever roads are
// added, removed or reordered.
void w3RoadGrid::build(const std::vector<std::unique_ptr<w3Rd>>& rds) {
  cells_.clear(), wide_.clear();
  count_ = rds.size();
  for (size_t i = 0; i < rds.size(); ++i) {
    const auto& r = *rds[i];
    double g = r.hw;
    int64_t x0 = w3FloorI((r.l.minX - g) / kRqCell), x1 = w3FloorI((r.l.maxX + g) / kRqCell);
    int64_t z0 = w3FloorI((r.l.minZ - g) / kRqCell), z1 = w3FloorI((r.l.maxZ + g) / kRqCell);
    double cells = (double(x1) - double(x0) + 1) * (double(z1) - double(z0) + 1);
    if (!(cells <= double(kRqMaxCells))) {
      wide_.push_back(i);
      continue;
    }
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t z = z0; z <= z1; ++z) cells_[{x, z}].push_back(i);
  }

  // The segment cells over the grown boxes of every segment of the roads they take.
  sStart_.clear(), sIds_.clear(), segWide_.clear();
  snx_ = snz_ = 0;
  const double inf = std::numeric_limits<double>::infinity();
  double x0 = inf, z0 = inf, x1 = -inf, z1 = -inf;
  // 0 no segment, 1 filed, 2 segment wide.
  std::vector<char> how(rds.size(), 0);
  // Growing a segment's box by the half width means a query only has to reach r around its point,
  // not hw + r. A negative hw counts as 0.
  const auto grow = [](const w3Rd& r) { return std::max(r.hw, 0.0) + kSegSlack; };
  for (size_t i = 0; i < rds.size(); ++i) {
    const w3Rd& r = *rds[i];
    // Written as <= tests so that a NaN also fails and sends the road to the segment-wide list
    // instead of into the cells.
    bool inRange = std::fabs(r.hw) <= kSegFar;
    for (const wl2P& q : r.c) inRange = inRange && std::fabs(q[0]) <= kSegFar && std::fabs(q[1]) <= kSegFar;
    how[i] = !inRange ? 2 : r.c.size() < 2 ? 0 : 1;  // a road of one point is never near anything
    if (how[i] != 1) continue;
    const double g = grow(r);
    for (const wl2P& q : r.c)
      x0 = std::min(x0, q[0] - g), z0 = std::min(z0, q[1] - g), x1 = std::max(x1, q[0] + g), z1 = std::max(z1, q[1] + g);
  }
  if (x0 <= x1) {
    // Roads spread over 20480 m get cells of 20480 / 512 = 40 m. The far edge then falls in cell
    // 512, hence up to 513 cells a side.
    sx0_ = x0, sz0_ = z0, sCell_ = std::max(kRqSegCell, std::max(x1 - x0, z1 - z0) / double(kRqSegSide));
    snx_ = std::min(w3FloorI((x1 - x0) / sCell_) + 1, kRqSegSide + 1);
    snz_ = std::min(w3FloorI((z1 - z0) / sCell_) + 1, kRqSegSide + 1);
  }
  // The cells of each segment's grown box: x0, z0, x1, z1.
  const auto box = [&](const w3Rd& r, size_t k) {
    const wl2P &a = r.c[k], &b = r.c[k + 1];
    const double g = grow(r);
    // Uses the same clamped mapping as the queries, so a segment and a point beside it cannot
    // disagree about which cell a position belongs to.
    const auto lo = segCells({std::min(a[0], b[0]) - g, std::min(a[1], b[1]) - g}, 0);
    const auto hi = segCells({std::max(a[0], b[0]) + g, std::max(a[1], b[1]) + g}, 0);
    return std::array<int64_t, 4>{lo[0], lo[1], hi[0], hi[1]};
  };
  // A road with a segment over many cells (far longer than the densified ones) is
  // measured whole instead, so that no road fills the cells.
  for (size_t i = 0; i < rds.size(); ++i)
    for (size_t k = 0; how[i] == 1 && k + 1 < rds[i]->c.size(); ++k)
      if (const auto c = box(*rds[i], k); (c[2] - c[0] + 1) * (c[3] - c[1] + 1) > 256) how[i] = 2;
  // Runs after both passes that can set 2, so segWide_ holds roads out of range and roads with an
  // oversized segment, in ascending order.
  for (size_t i = 0; i < rds.size(); ++i)
    if (how[i] == 2) segWide_.push_back(uint32_t(i));
  // Two walks in road and segment order, counting and then filling, so each cell lists
  // its segments by road and then segment.
  const auto walk = [&](auto&& put) {
    for (size_t i = 0; i < rds.size(); ++i)
      for (size_t k = 0; how[i] == 1 && k + 1 < rds[i]->c.size(); ++k) {
        const auto c = box(*rds[i], k);
        for (int64_t iz = c[1]; iz <= c[3]; ++iz)
          for (int64_t ix = c[0]; ix <= c[2]; ++ix) put(size_t(ix + iz * snx_), Seg{uint32_t(i), uint32_t(k)});
      }
  };
  // Counts are kept one place up, so the running sum turns them into start offsets: cells holding
  // 2, 0 and 3 segments give 0, 2, 2, 5.
  std::vector<uint32_t> fill(size_t(snx_ * snz_) + 1, 0);
  walk([&](size_t cell, Seg) { ++fill[cell + 1]; });
  for (size_t k = 1; k < fill.size(); ++k) fill[k] += fill[k - 1];
  // Copied before the second walk, which uses fill as write cursors and moves each start to the
  // end of its cell.
  sStart_ = fill;
  sIds_.resize(fill.back());
  walk([&](size_t cell, Seg e) { sIds_[fill[cell]++] = e; });
}

// Returns false for a point too far out, or NaN, and leaves ix and iz alone; onRoad then falls
// back to onRoadScan.
bool w3RoadGrid::segCell(wl2P p, int64_t& ix, int64_t& iz) const {
  if (!(std::fabs(p[0]) <= kSegFar && std::fabs(p[1]) <= kSegFar)) return false;
  const auto c = segCells(p, 0);
  ix = c[0], iz = c[1];
  return true;
}

std::array<int64_t, 4> w3RoadGrid::segCells(wl2P p, double r) const {
  const double rr = std::max(0.0, r);
  const auto at = [&](double v, double v0, int64_t n) {
    // Positions off the grid land in its border cells, which keeps a range covering everything it
    // overlaps. The inner max keeps the clamp bounds valid when there are no cells; segs then
    // returns nothing.
    return std::clamp<int64_t>(w3FloorI((v - v0) / sCell_), 0, std::max<int64_t>(n - 1, 0));
  };
  return {at(p[0] - rr, sx0_, snx_), at(p[1] - rr, sz0_, snz_), at(p[0] + rr, sx0_, snx_), at(p[1] + rr, sz0_, snz_)};
}

std::span<const w3RoadGrid::Seg> w3RoadGrid::segs(int64_t ix, int64_t iz) const {
  if (ix < 0 || iz < 0 || ix >= snx_ || iz >= snz_) return {};
  const size_t k = size_t(ix + iz * snx_);
  // sStart_ has one entry more than there are cells, so k + 1 is valid for the last cell too.
  return {sIds_.data() + sStart_[k], sIds_.data() + sStart_[k + 1]};
}

// A query inside one cell returns a view straight into sIds_; a wider one gathers into scratch.
// The span is therefore good only until scratch changes or the grid is rebuilt.
std::span<const w3RoadGrid::Seg> w3RoadGrid::segsNear(wl2P p, double r, std::vector<Seg>& scratch) const {
  const auto c = segCells(p, r);
  if (c[0] == c[2] && c[1] == c[3]) return segs(c[0], c[1]);
  scratch.clear();
  for (int64_t iz = c[1]; iz <= c[3]; ++iz)
    for (int64_t ix = c[0]; ix <= c[2]; ++ix) {
      const auto in = segs(ix, iz);
      scratch.insert(scratch.end(), in.begin(), in.end());
    }
  const auto key = [](const Seg& e) { return std::pair(e.road, e.seg); };
  // Joining cells mixes the roads and repeats segments filed in several of them. Sorting and
  // removing repeats restores the road and segment order a single cell already has.
  std::sort(scratch.begin(), scratch.end(), [&](const Seg& a, const Seg& b) { return key(a) < key(b); });
  scratch.erase(std::unique(scratch.begin(), scratch.end(), [&](const Seg& a, const Seg& b) { return key(a) == key(b); }),
                scratch.end());
  return scratch;
}

// Gives candidates only: a road listed here may still be far from p, so callers test its box and
// distance themselves. The indices come out ascending and without repeats, which lets onRoadScan
// return the first road that fits.
std::vector<size_t> w3RoadGrid::near(wl2P p, double r) const {
  std::vector<size_t> found;
  double rr = std::max(0.0, r);
  int64_t x0 = w3FloorI((p[0] - rr) / kRqCell), x1 = w3FloorI((p[0] + rr) / kRqCell);
  int64_t z0 = w3FloorI((p[1] - rr) / kRqCell), z1 = w3FloorI((p[1] + rr) / kRqCell);
  double cells = (double(x1) - double(x0) + 1) * (double(z1) - double(z0) + 1);
  if (!(cells <= double(kRqMaxCells)) || !std::isfinite(p[0]) || !std::isfinite(p[1])) {
    for (size_t i = 0; i < count_; ++i) found.push_back(i);
    return found;
  }
  for (int64_t x = x0; x <= x1; ++x)
    for (int64_t z = z0; z <= z1; ++z)
      if (auto it = cells_.find({x, z}); it != cells_.end()) found.insert(found.end(), it->second.begin(), it->second.end());
  // Wide roads are in no cell, so they are candidates for every query.
  found.insert(found.end(), wide_.begin(), wide_.end());
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::shared_ptr<wsMesh> w3St::asphalt() {
  // Without a tile input or a style the plain sheet is used.
  std::string a = t && t->Style && t->Style->Asphalt == "worn" ? "asphalt3_w" : "asphalt3";
  return get("roads_" + a, a + ".dds", "0.25 1 0", true, false, 800);
}

bool w3St::bldNear(const std::function<bool(const w3Bl&)>& accept, double r, wl2P p) const {
  int64_t ix = w3FloorI(p[0] / 25), iz = w3FloorI(p[1] / 25);
  // For r 40 this is ceil(1.6) = 2, and the window below reaches one cell further, 3 each way, or
  // 7 by 7 cells. The cap at 1e6 bounds the window only; the box test uses r as given.
  int64_t k = w3FloorI(std::ceil(std::min(std::max(r, 0.0), 1e6) / 25));
  auto cell = [&](const std::vector<w3Bl*>& list) {
    for (const w3Bl* b : list)
      if (b->lo[0] - r <= p[0] && p[0] <= b->hi[0] + r && b->lo[1] - r <= p[1] && p[1] <= b->hi[1] + r && accept(*b))
        return true;
    return false;
  };
  const double side = 2 * double(k) + 3;
  if (side * side > double(bgrid.size())) {
    // A window wider than the grid holds cells: the filled cells in the same order.
    for (const auto& [key, list] : bgrid)
      if (key.first >= ix - k - 1 && key.first <= ix + k + 1 && key.second >= iz - k - 1 && key.second <= iz + k + 1 &&
          cell(list))
        return true;
    return false;
  }
  for (int64_t x = ix - k - 1; x <= ix + k + 1; ++x)
    for (int64_t z = iz - k - 1; z <= iz + k + 1; ++z) {
      // A positive bnx means the dense table exists; it is indexed with z running fastest and
      // holds null for a cell without a list. Otherwise the map is searched.
      if (bnx > 0) {
        if (x < bx0 || z < bz0 || x >= bx0 + bnx || z >= bz0 + bnz) continue;
        const auto* list = bdense[size_t((x - bx0) * bnz + (z - bz0))];
        if (list && cell(*list)) return true;
      } else if (auto it = bgrid.find({x, z}); it != bgrid.end() && cell(it->second)) {
        return true;
      }
    }
  return false;
}

bool w3St::builtUp(wl2P p, double r) const {
  // The box test in bldNear only narrows the choice; what counts is the distance to the building's
  // centre, strictly under r.
  return bldNear([&](const w3Bl& b) { return std::hypot(b.c[0] - p[0], b.c[1] - p[1]) < r; }, r, p);
}

// Answers per 10 m stretch and remembers it. The probe is the middle of the stretch, so the result
// does not depend on which station asks first: 37 falls in stretch 3 and is judged at 35.
bool w3Rd::hasWalk(w3St& st, double at) {
  int64_t k = w3TruncI(at / 10);
  if (auto it = walkCache.find(k); it != walkCache.end()) return it->second;
  double probe = double(k) * 10 + 5;
  bool w;
  if (town) w = true;
  else if (l.brid || !w3TownKind(kind)) w = false;
  else w = st.builtUp(mid(probe), 40);
  // A sidewalk given by the input road itself keeps the photo from being asked. A negative i has
  // no input road to look up.
  bool mapped = i >= 0 && st.t && size_t(i) < st.t->Roads.size() && st.t->Roads[size_t(i)].Sidewalk == 1;
  if (st.photo && !l.brid && w3TownKind(kind) && !mapped) {
    // A clear photo answer overrides even town; 0 leaves the earlier decision standing. The
    // counters record only answers that changed it.
    int pw = st.photoWalk(*this, probe);
    if (pw == -1) {
      if (w) st.count("walks (photo: lawn)");
      w = false;
    } else if (pw == 1) {
      if (!w) st.count("walks (photo: there)");
      w = true;
    }
  }
  walkCache[k] = w;
  return w;
}

// Returns 1 when either side looks paved, -1 when both sides look like lawn, and 0 when undecided.
// Each side is sampled every metre within 20 m of s, at eight distances from 1 to 4.5 m outside
// the road edge.
int w3St::photoWalk(const w3Rd& rd, double s, int (*cls)(double, double, double)) const {
  if (!photo) return 0;
  if (!cls) cls = wta3PixClass;
  bool lawn[2] = {false, false};
  for (int si = 0; si < 2; ++si) {
    double side = si == 0 ? -1 : 1;
    int64_t p = 0, v = 0;
    double a0 = std::max(0.0, s - 20), a1 = std::min(rd.length, s + 20);
    for (int k = 0; k <= 40; ++k) {
      double a = a0 + k;
      if (!(a <= a1)) break;
      auto e = rd.edge(a, side);
      for (int j = 0; j < 8; ++j) {
        double b = 1 + 0.5 * j;
        auto c = photo->at(e.p[0] + e.o[0] * b, e.p[1] + e.o[1] * b);
        if (!c.found) continue;
        int k2 = cls(c.r, c.g, c.b);
        if (k2 == 1) ++p;
        else if (k2 == 2) ++v;
      }
    }
    double all = double(p + v);
    // Shares are taken of class 1 and 2 pixels alone, and 40 of them are needed, which also keeps
    // an empty sample from passing as 0 >= 0. With p 20 and v 40, paving misses 21 and lawn misses
    // 42, so the side decides nothing.
    if (p + v >= 40 && double(p) >= 0.35 * all) return 1;
    lawn[si] = p + v >= 40 && double(v) >= 0.7 * all && double(p) < 0.15 * all;
  }
  return lawn[0] && lawn[1] ? -1 : 0;
}

namespace {
bool rqInBox(const w3Rd& R, double r, wl2P p) {
  const auto& l = R.l;
  const double m = R.hw + r;
  return p[0] >= l.minX - m && p[0] <= l.maxX + m && p[1] >= l.minZ - m && p[1] <= l.maxZ + m;
}
// Whether p lies on R within r (see onRoad), pr being R's nearest point to p.
bool rqOnRoad(const w3St& st, const w3Rd& R, const w3ProjAt& pr, double r, wl2P p) {
  // Strict, so with r 0 a point exactly on the edge is off the road.
  if (!(pr.dist < R.hw + r)) return false;
  // At an end the distance alone would allow a round cap of radius hw + r. pastEnd limits it to
  // less than r beyond the end: 0.5 m past is on the road for r 1 but not for r 0.4.
  if (pr.s <= 0.05 || pr.s >= R.length - 0.05) {
    auto [along, across] = R.pastEnd(pr.s, p);
    if (along >= r || across >= R.hw + r) return false;
  }
  // A plain ground road needs no height test. A bridge or layered road counts only where its
  // surface is within 1.2 m of the ground, so a deck 6 m up does not block what stands below.
  if (!R.l.brid && R.l.layer == 0) return true;
  const double y = R.surf(std::clamp(pr.s, 0.0, R.length), 0).y;
  return std::fabs(y - st.g->at(p[0], p[1])) <= 1.2;
}
}  // namespace

w3RoadHit w3St::onRoad(double r, wl2P p) const {
  // Only a segment within hw + r of p counts, and every such segment is filed in a cell
  // of the square within r of p: each road there is measured on its segments filed in
  // those cells (which gives its nearest point whenever that counts), the segment-wide
  // roads whole, in road order.
  int64_t ix = 0, iz = 0;
  if (!roadGrid.segCell(p, ix, iz)) return onRoadScan(r, p);
  std::vector<w3RoadGrid::Seg> scratch;
  w3RoadHit hit;
  w3EachRoadOf(roadGrid.segsNear(p, r + w3RoadGrid::kSegSlack, scratch), roadGrid.segWide(),
               [&](size_t ri, std::span<const w3RoadGrid::Seg> own) {
                 w3Rd& R = *rds[ri];
                 if (!rqInBox(R, r, p)) return false;
                 const double limit = R.hw + r;
                 // An empty own marks a segment-wide road, which has no filed segments. The limit
                 // is the distance from which rqOnRoad refuses anyway.
                 const w3ProjAt pr = own.empty() ? R.project(p, limit) : w3ProjectIn(R, own, p, limit);
                 if (!rqOnRoad(*this, R, pr, r, p)) return false;
                 hit = {&R, pr.s, pr.side};
                 return true;
               });
  return hit;
}

// Measures whole roads and shares its box and acceptance tests with onRoad. The two must agree on
// road, station and side, so a change to either has to hold for both.
w3RoadHit w3St::onRoadScan(double r, wl2P p) const {
  for (size_t idx : roadGrid.near(p, r)) {
    w3Rd& R = *rds[idx];
    if (!rqInBox(R, r, p)) continue;
    const auto pr = R.project(p);
    if (rqOnRoad(*this, R, pr, r, p)) return {&R, pr.s, pr.side};
  }
  return {};
}

bool w3St::inFill(double r, wl2P p) const {
  for (const auto& k : pads) {
    if (k->fill.size() < 3) continue;
    // Farther than r off the fill's box (by a margin far above the rounding) lies outside
    // the fill and farther than r from it.
    const auto& b = k->fillBox;
    const double g = std::max(r, 0.0) + 1e-6;
    if (p[0] < b[0] - g || p[0] > b[2] + g || p[1] < b[1] - g || p[1] > b[3] + g) continue;
    // Both tests are needed: inside the fill the distance is 0, which is not below an r of 0.
    if (w3Inside(k->fill, p[0], p[1]) || w3PolyDist(k->fill, p) < r) return true;
  }
  return false;
}

// Tries the pushes first, then rings of 1 to 12 m with a point every 15 degrees, taking the first
// free one, so a nearer ring wins. On failure p comes back unchanged with false.
std::pair<bool, wl2P> w3St::offRoadsOK(double r, wl2P p) const {
  if (const auto pushed = pushOffRoads(r, p); pushed.first) return pushed;
  for (int gr = 1; gr <= 12; ++gr)
    for (int k = 0; k < 24; ++k) {
      double a = double(k) * 2 * kRqPi / 24;
      wl2P c{p[0] + gr * std::cos(a), p[1] + gr * std::sin(a)};
      if (!onRoad(r, c).rd && !inFill(0.5 * r, c)) return {true, c};
    }
  return {false, p};
}

// Moves the point out past the edge of whichever road holds it, up to six times, since one push
// may land on the next road. With hw 3, r 1 and the centre line at z 50, a point at z 49 ends at
// 47 - 1.01 = 45.99.
std::pair<bool, wl2P> w3St::pushOffRoads(double r, wl2P p) const {
  wl2P q = p;
  for (int it = 0; it < 6; ++it) {
    auto h = onRoad(r, q);
    if (!h.rd) {
      // Only roads push, so a point off the roads but in a fill would not move again; the check
      // after the loop then fails it.
      if (inFill(0.5 * r, q)) break;
      return {true, q};
    }
    const w3Rd& R = *h.rd;
    auto e = R.edge(h.s, h.side);
    // The extra centimetre keeps the new point clear of the limit, where rounding could still
    // count it as on the road.
    wl2P next{e.p[0] + e.o[0] * (r + 0.01), e.p[1] + e.o[1] * (r + 0.01)};
    if (h.s <= 0.05 || h.s >= R.length - 0.05) {
      auto [along, across] = R.pastEnd(h.s, q);
      (void)across;
      // Near an end, leaving past the end may be shorter than leaving sideways. With r 1 and a
      // point 0.5 m past the end, k is 0.51, which puts it 1.01 m out.
      if (std::hypot(next[0] - q[0], next[1] - q[1]) > r - along) {
        const wl2P& o = R.endOut[h.s > 0.5 * R.length ? 1 : 0];
        double k = (r + 0.01) - along;
        next = {q[0] + o[0] * k, q[1] + o[1] * k};
      }
    }
    q = next;
  }
  // The sixth push has not been tested yet, so its result is checked here.
  if (!onRoad(r, q).rd && !inFill(0.5 * r, q)) return {true, q};
  return {false, p};
}

bool w3St::underDeck(double h, wl2P p) const {
  double gy = g->at(p[0], p[1]);
  for (size_t idx : roadGrid.near(p, 1)) {
    const w3Rd& R = *rds[idx];
    const auto& l = R.l;
    // Only bridges and roads on another layer can be overhead.
    if (!l.brid && l.layer == 0) continue;
    double m = R.hw + 1;
    if (!(p[0] >= l.minX - m && p[0] <= l.maxX + m && p[1] >= l.minZ - m && p[1] <= l.maxZ + m)) continue;
    auto pr = R.project(p);
    if (!(pr.dist <= R.hw + 3)) continue;
    double y = R.surf(pr.s, 0).y;
    // For h 3 the deck must lie more than 1 m and less than 4.5 m above the ground: 4 counts, 5
    // clears the object, and 0.8 is too low to be overhead.
    if (gy + 1 < y && y < gy + h + 1.5) return true;
  }
  return false;
}

bool w3St::lampFree(double r, wl2P p) const {
  for (const auto& l : lamps) {
    ++lampScans;
    // A lamp exactly r away does not block the spot.
    if (std::hypot(l[0] - p[0], l[1] - p[1]) < r) return false;
  }
  return true;
}

void w3St::light(int c, double x, double y, double z, double r) {
  count("lights");
  lights.push_back(fmt::format("  <light x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" r=\"{:.0f}\" c=\"{}\"/>", x, y, z, r, c));
}

bool w3St::armInOther(const w3Arm& A, double d1, double d2) const {
  const w3Rd& own = *A.rd;
  for (double v : {d1, d2})
    for (double off : {0.3 - own.hw, 0.0, own.hw - 0.3}) {
      wl2P q = own.surf(A.sJ + v * A.dir, off).p;
      for (size_t idx : roadGrid.near(q, 0)) {
        const w3Rd& R = *rds[idx];
        if (&R == &own || R.l.brid != own.l.brid || R.l.layer != own.l.layer) continue;
        const auto& l = R.l;
        if (!(q[0] >= l.minX - R.hw && q[0] <= l.maxX + R.hw && q[1] >= l.minZ - R.hw && q[1] <= l.maxZ + R.hw)) continue;
        auto pr = R.project(q);
        // The margins keep roads that merely touch at an edge or an end from counting as
        // overlapping.
        if (pr.dist < R.hw - 0.1 && 0.05 < pr.s && pr.s < R.length - 0.05) return true;
      }
    }
  return false;
}

bool w3St::onOtherRoad(int64_t i, double x, double y, double z) const {
  wl2P p{x, z};
  for (size_t idx : roadGrid.near(p, 0)) {
    const w3Rd& R = *rds[idx];
    // Compares input road numbers, not positions in rds, so every street road carrying number i is
    // passed over.
    if (R.i == i) continue;
    const auto& l = R.l;
    if (!(x >= l.minX - R.hw && x <= l.maxX + R.hw && z >= l.minZ - R.hw && z <= l.maxZ + R.hw)) continue;
    auto pr = R.project(p);
    // The surface is taken at the point's own offset from the centre line, so a cross slope is
    // allowed for. Roads 1.2 m or more above or below y do not count.
    if (pr.dist < R.hw - 0.1 && 0.05 < pr.s && pr.s < R.length - 0.05 &&
        std::fabs(R.surf(pr.s, pr.dist * pr.side).y - y) < 1.2)
      return true;
  }
  return false;
}

// Lets callers that see only the forward declaration of w3St ask the question.
bool onOtherRoad(const w3St& st, int64_t i, double x, double y, double z) { return st.onOtherRoad(i, x, y, z); }

double w3PolyDist(const std::vector<wl2P>& poly, wl2P p) {
  if (poly.empty()) return std::numeric_limits<double>::infinity();
  if (w3Inside(poly, p[0], p[1])) return 0;
  double best = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < poly.size(); ++k) {
    const auto& a = poly[k];
    // The modulo joins the last point to the first, so the outline must not repeat its first point
    // to be closed.
    const auto& b = poly[(k + 1) % poly.size()];
    best = std::min(best, w3SegDist(p[0], p[1], a[0], a[1], b[0], b[1]));
  }
  return best;
}

// Solves o + t * d = a + u * (b - a) for each edge and keeps the smallest t, or infinity without a
// hit. t counts in lengths of d, so it is a distance only for a unit d.
double w3RayPoly(const std::vector<wl2P>& poly, wl2P o, wl2P d) {
  double best = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < poly.size(); ++k) {
    const auto& a = poly[k];
    const auto& b = poly[(k + 1) % poly.size()];
    double ex = b[0] - a[0], ez = b[1] - a[1];
    double den = d[0] * ez - d[1] * ex;
    // Edges parallel to the ray are skipped, which also avoids dividing by zero.
    if (std::fabs(den) < 1e-9) continue;
    double t = (ez * (a[0] - o[0]) - ex * (a[1] - o[1])) / den;
    double u = ((a[0] - o[0]) * d[1] - (a[1] - o[1]) * d[0]) / den;
    // A start lying on an edge gives t 0 and is not a hit there. From (5, 5) along +x in a 10 m
    // square, the edge at x 10 gives t 5 and u 0.5.
    if (t > 0 && u >= 0 && u <= 1) best = std::min(best, t);
  }
  return best;
}

}  // namespace ov::tile
