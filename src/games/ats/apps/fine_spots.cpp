/*
 * Places the event log's fines on the map by time. atsXFineSpots copies the log, picks out the
 * fines, loads the stored trail and gives each fine the position of the nearest trail point,
 * provided it is close enough in time. Fines without such a point still count in the total but get
 * no spot.
 */
#include "games/ats/apps/fine_spots.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "games/ats/logbook/drive_file.h"
#include "games/ats/logbook/event_log.h"
namespace ov::ats {
using nlohmann::json;
namespace {
struct FineSeen {
  int64_t time;
  int64_t amount;
  std::string offence;
};
struct TrailPt {
  double t, x, z;
};

std::vector<TrailPt> fineTrailPoints() {
  json trail = atsXTrailReq({{"limit", "6000"}});
  std::vector<TrailPt> pts;
  const json* list = trail.is_object() && trail.contains("points") ? &trail["points"] : nullptr;
  if (!list || !list->is_array()) return pts;
  for (const json& p : *list) {
    // One malformed or non-finite point is skipped without losing the rest of the trail.
    if (!p.is_array() || p.size() < 3 || !p[0].is_number() || !p[1].is_number() || !p[2].is_number()) continue;
    double t = p[0].get<double>(), x = p[1].get<double>(), z = p[2].get<double>();
    if (std::isfinite(t) && std::isfinite(x) && std::isfinite(z)) pts.push_back({t, x, z});
  }
  return pts;
}

// Whole seconds between a point and a fine, cut down; none beyond the 64-bit range.
bool fineGap(double pt, int64_t fine, int64_t& out) {
  double d = std::fabs(pt - double(fine));
  // The bound lies just under 2^63, about 9.22e18, so the cast can't overflow; the negated test
  // also rejects NaN.
  if (!(d < 9.2e18)) return false;
  out = int64_t(d);
  return true;
}
}  // namespace

json atsXFineSpots() {
  std::vector<atsLogRec> recs;
  {
    // The lock covers only the copy, so the slower trail read and matching don't hold up the log.
    std::scoped_lock l(atsLogMu());
    recs = atsLogEventsLocked();
  }
  std::vector<FineSeen> fines;
  for (const atsLogRec& r : recs) {
    if (!r || r->kind != "fined") continue;
    const json& d = r->data();
    auto [hasAmount, amount] = atsNum(d, {"amount"});
    fines.push_back({r->time, hasAmount ? atsRound(amount) : 0, atsStr(d, {"offence", "offense", "fine.offence"})});
  }
  if (fines.empty()) return {{"spots", json::array()}};
  const std::vector<TrailPt> pts = fineTrailPoints();
  std::vector<json> spots;
  for (const FineSeen& f : fines) {
    // The binary search needs the points in rising time. It finds the first whose whole second is
    // not before the fine, so the nearest is that one or the one before it.
    auto first = std::lower_bound(pts.begin(), pts.end(), f.time,
                                  [](const TrailPt& p, int64_t t) { return std::trunc(p.t) < double(t); });
    size_t k = size_t(first - pts.begin());
    const TrailPt* best = nullptr;
    int64_t bestGap = 0;
    for (size_t i : {k - 1, k}) {  // k - 1 wraps past the end when k is 0
      int64_t gap = 0;
      if (i >= pts.size() || !fineGap(pts[i].t, f.time, gap) || gap > kFineSpotSecs) continue;
      // The strict comparison gives a tie to the earlier point: a fine at 200 between points at
      // 100 and 300 takes 100.
      if (!best || gap < bestGap) best = &pts[i], bestGap = gap;
    }
    if (best)
      spots.push_back({{"time", f.time}, {"amount", f.amount}, {"offence", f.offence}, {"x", best->x}, {"z", best->z}});
  }
  json out = json::array();
  // Skips from the front to keep the newest: 350 spots start at index 50.
  for (size_t i = spots.size() > kFineSpotsMax ? spots.size() - kFineSpotsMax : 0; i < spots.size(); i++)
    out.push_back(std::move(spots[i]));
  return {{"spots", out}, {"fines", fines.size()}};
}
}  // namespace ov::ats
