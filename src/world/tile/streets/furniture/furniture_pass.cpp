// The street-furniture stage: signals and stop signs at junction arms, the mapped
// lamps, then street lights along the sidewalk runs of every road.
#include <cmath>
#include <limits>
#include <vector>

#include "world/tile/ground.h"
#include "world/tile/image_kit.h"
#include "world/tile/streets/furniture/street_extras.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/tile_input.h"
namespace ov::tile {
namespace furnPassImpl {

// Mapped lamps read per tile; no real tile comes near it.
constexpr size_t kMaxMappedLamps = 4000;

// The sample nearest to station s (the first of equally near ones); none for an empty run.
const w3Smp* furnNearest(const w3Run& run, double s) {
  const w3Smp* best = nullptr;
  for (const auto& m : run.smp)
    if (!best || std::abs(m.s - s) < std::abs(best->s - s)) best = &m;
  return best;
}

bool furnNearCut(const std::vector<w3Span>& cuts, double s) {
  for (const auto& c : cuts)
    if (s > c[0] - 2.5 && s < c[1] + 2.5) return true;
  return false;
}

}  // namespace furnPassImpl
using namespace furnPassImpl;

void w3St::furniture() {
  for (const auto& j : jn)
    for (const auto& a : j->arms) {
      if (a->signal && a->approach && a->barAt > 0) signal(*j, *a);
      else if (a->stop && a->barAt > 0) stopSign(*a);
    }

  const size_t mapped = std::min(t->Lamps.size(), kMaxMappedLamps);
  for (size_t i = 0; i < mapped; ++i) {
    wl2P p{t->Lamps[i][0] * mpu, t->Lamps[i][1] * mpu};
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
    const w3NearRoad nr = w3NearestRoad(*this, p);
    const w3Rd* best = nr.rd;
    wl2P d{1, 0};
    if (best) {
      wl2P c = best->mid(nr.s);
      d = unit2({c[0] - p[0], c[1] - p[1]});
    }
    auto ok = offRoadsOK(0.4, p);
    if (!ok.first) continue;
    p = ok.second;
    lamps.push_back(p);
    const int64_t code = i < t->LampK.size() ? t->LampK[i] : 0;
    streetLight(code, best, false, p[0], g->at(p[0], p[1]), p[1], d);
  }

  for (const auto& rp : rds) {
    w3Rd& rd = *rp;
    const double d = rd.rank < 3 ? 52 : 40;
    for (int k = 0; k < 2; ++k) {
      const double side = k == 0 ? -1 : 1;
      const auto& cuts = rd.cuts[size_t(k)];
      for (const auto& runp : rd.runs[size_t(k)]) {
        const w3Run& run = *runp;
        if (run.smp.empty()) continue;  // nothing to stand on
        const double a = run.a, b = run.b;
        for (int64_t q = w3FloorI(std::ceil(a / 24)); double(q) * 24 < b; ++q) {
          const double s = double(q) * 24;
          const w3Smp* m = furnNearest(run, s);
          if (!m->dt || s < a + 3 || s > b - 3 || furnNearCut(cuts, s)) continue;
          const w3EdgeAt E = rd.edge(s, side);
          auto ok = offRoadsOK(0.5, {E.p[0] + 0.6 * E.o[0], E.p[1] + 0.6 * E.o[1]});
          if (!ok.first || underDeck(4.6, ok.second)) continue;
          const wl2P p = ok.second;
          if (!lampFree(12, p)) continue;
          lamps.push_back(p);
          streetLight(0, &rd, true, p[0], std::max(m->wi, g->at(p[0], p[1])), p[1], {-E.o[0], -E.o[1]});
        }
        const double f0 = side > 0 ? 0.5 * d : 0;
        for (int64_t q = w3FloorI((a - f0) / d); f0 + double(q) * d < b; ++q) {
          const double s = f0 + double(q) * d;
          const w3Smp* m = furnNearest(run, s);
          if (m->dt || s < a + 3 || s > b - 3 || furnNearCut(cuts, s)) continue;
          const double off = m->mono > 0.5 ? 0.45 : 0.75;
          const w3EdgeAt E = rd.edge(s, side);
          auto ok = offRoadsOK(0.4, {E.p[0] + off * E.o[0], E.p[1] + off * E.o[1]});
          if (!ok.first || underDeck(8.7, ok.second)) continue;
          const wl2P p = ok.second;
          if (!lampFree(14, p)) continue;
          lamps.push_back(p);
          double y = g->at(p[0], p[1]);
          if (m->mono > 0.5) y = std::max(y, m->wi);
          streetLight(0, &rd, false, p[0], y, p[1], {-E.o[0], -E.o[1]});
        }
      }
    }
  }
}

}  // namespace ov::tile
