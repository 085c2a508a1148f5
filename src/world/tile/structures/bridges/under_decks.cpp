/*
 * Keeps buildings from poking through bridge decks. The tile's bridge roads are gathered once as
 * decks, then both building lists are tested against them and rewritten with the records that
 * stay. The test looks both ways, footprint points against the deck and deck points against the
 * footprint, and the lowest clearance found decides whether a record is left alone, lowered or
 * dropped.
 */
#include "world/tile/structures/bridges/under_decks.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "world/tile/kit/footprints.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/structures/stages.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {
namespace {
// Test points per footprint and points along a deck stop here: outside coordinates
// cannot grow the work without end.
constexpr int64_t kUdMaxPoints = kWl2DenseMax;

// Points every 2 m along each segment of a deck line (the start of a zero-length one),
// with the deck height there; empty when there would be too many.
std::vector<std::array<double, 3>> udDeckPoints(const w3FitRd& d) {
  std::vector<std::array<double, 3>> r;
  for (size_t k = 0; k + 1 < d.p.size(); ++k) {
    const double dx = d.p[k + 1][0] - d.p[k][0], dz = d.p[k + 1][1] - d.p[k][1], len = std::hypot(dx, dz);
    // Must come before the loop, which an infinite length would never end; one segment too long
    // discards the whole deck's points.
    if (!std::isfinite(len) || len / 2 > double(kUdMaxPoints - int64_t(r.size()))) return {};
    for (double s = 0; s <= len; s += 2) {
      const double t = len > 0 ? s / len : 0;
      r.push_back({d.p[k][0] + t * dx, d.p[k][1] + t * dz, d.y[k] + t * (d.y[k + 1] - d.y[k])});
      if (!(len > 0)) break;
    }
  }
  return r;
}
}  // namespace

wtPts udSamples(const wtPts& fp) {
  wtPts r = fp;
  for (size_t i = 0; i < fp.size(); ++i) {
    const auto& a = fp[i];
    const auto& b = fp[(i + 1) % fp.size()];
    const double dx = b[0] - a[0], dz = b[1] - a[1], len = std::hypot(dx, dz);
    // Ends the edge points but keeps the corners and those gathered so far; the average below is
    // still added.
    if (!std::isfinite(len) || len / 3 > double(kUdMaxPoints - int64_t(r.size()))) break;
    for (double s = 3; s < len; s += 3) r.push_back({a[0] + dx * s / len, a[1] + dz * s / len});
  }
  if (fp.size() > 2) {
    double x = 0, z = 0;
    for (const auto& p : fp) x += p[0], z += p[1];
    r.push_back({x / double(fp.size()), z / double(fp.size())});
  }
  return r;
}

std::pair<bool, bool> udFit(const std::vector<w3FitRd>& decks, const wtGround& g, double mpu, wtBldIn& b,
                            bool boxTest) {
  if (b.Pts.size() < 3) return {true, false};
  const wtPts fp = wl3BldPoly(b.Pts, mpu);
  std::array<double, 2> lo{fp[0][0], fp[0][1]}, hi = lo;
  for (const auto& p : fp)
    for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
  const wtPts samples = udSamples(fp);
  double clear = std::numeric_limits<double>::infinity();
  for (const auto& d : decks) {
    if (boxTest &&
        (d.lo[0] - d.hw > hi[0] || d.hi[0] + d.hw < lo[0] || d.lo[1] - d.hw > hi[1] || d.hi[1] + d.hw < lo[1]))
      continue;
    for (const auto& q : samples) {
      const auto n = d.near(d.hw, q[0], q[1]);
      // A point outside the deck's grown box has no nearest point at all (within false).
      if (!n.within || n.i + 1 >= d.p.size() || !(n.d < d.hw)) continue;
      clear = std::min(clear, d.y[n.i] + n.t * (d.y[n.i + 1] - d.y[n.i]) - 1.2);
    }
    // A narrow deck can pass between the footprint's test points, so its own points are tried too.
    for (const auto& q : udDeckPoints(d))
      if (q[0] >= lo[0] && q[0] <= hi[0] && q[1] >= lo[1] && q[1] <= hi[1] && wl3InPoly(fp, {q[0], q[1]}))
        clear = std::min(clear, q[2] - 1.2);
  }
  if (clear == std::numeric_limits<double>::infinity()) return {true, false};
  const auto [gmin, gmax, base, top] = wl3Heights(b, fp, g);
  // Adding the 1.2 back gives the lowest deck height met: a base at 10 m over a 9 m deck stands
  // above it and stays unchanged.
  if (base >= clear + 1.2) return {true, false};
  const double limit = clear - 0.6;
  if (top <= limit) return {true, false};
  const double room = limit - gmax;
  // With ground at 0, a deck at 4 m gives clear 2.8 and room 2.2, so the record is dropped; at 5 m
  // the room is 3.2 and it is lowered. The negated test also drops a room that is not a number.
  if (!(room - std::max(0.0, b.MinH) >= 2.5)) return {false, false};
  if (b.H3 > 0) b.H3 = room;
  b.Height = std::min(b.Height, room);
  // One level per whole 3 m, at least one and no more than before: 7.2 m allows 2, 3.2 m allows 1.
  // A count of 0 stays 0.
  if (b.Levels > 0) b.Levels = std::max<int64_t>(1, std::min(b.Levels, w3TruncI(room / 3)));
  b.RH = 0, b.Rs = "flat";
  return {true, true};
}

std::pair<int, int> wl3UnderDecks(wtTileIn& t, wtGround& g, double mpu) {
  if (t.V < 2 || t.detail() < 3 || !(mpu > 0)) return {0, 0};
  std::vector<w3FitRd> decks;
  // udFit looks heights up by point index, so a deck needs one per point and at least one segment.
  for (auto& d : w3FitRoads(t, mpu))
    if (d.brid && d.p.size() >= 2 && d.y.size() == d.p.size()) decks.push_back(std::move(d));
  if (decks.empty()) return {0, 0};
  int fitted = 0, dropped = 0;
  for (auto* list : {&t.Bld, &t.Bp}) {
    std::vector<wtBldIn> kept;
    kept.reserve(list->size());
    for (auto& b : *list) {
      // udFit edits the record in place, so it has to run before the move into kept.
      const auto [keep, fit] = udFit(decks, g, mpu, b);
      if (!keep) {
        ++dropped;
        continue;
      }
      fitted += fit;
      kept.push_back(std::move(b));
    }
    *list = std::move(kept);
  }
  return {fitted, dropped};
}
}  // namespace ov::tile
