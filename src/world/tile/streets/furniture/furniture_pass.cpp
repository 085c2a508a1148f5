// The street-furniture stage: signals and stop signs at junction arms, the mapped
// lamps, then street lights along the sidewalk runs of every road.
#include <cmath>
#include <limits>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/furniture/street_extras.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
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

// Where a mapped lamp stands and which way it faces; !ok for one that finds no place.
struct furnMapped {
  bool ok = false;
  const w3Rd* rd = nullptr;
  wl2P p{}, d{1, 0};
};

furnMapped furnMappedSpot(const w3St& st, const wtPt& at) {
  furnMapped f;
  wl2P p{at[0] * st.mpu, at[1] * st.mpu};
  if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return f;
  const w3NearRoad nr = w3NearestRoad(st, p);
  f.rd = nr.rd;
  if (f.rd) {
    wl2P c = f.rd->mid(nr.s);
    f.d = unit2({c[0] - p[0], c[1] - p[1]});
  }
  auto ok = st.offRoadsOK(0.4, p);
  f.ok = ok.first;
  f.p = ok.second;
  return f;
}

// A street light's place along a sidewalk run, before the spacing to the lamps kept so far is checked.
struct furnSpot {
  wl2P p, d;
  double y, free;  // base height; no other lamp nearer than free
  bool front;
};

// The street-light places of one road in their order: per side and run, the front
// lights every 24 m, then the back lights every d m.
std::vector<furnSpot> furnRoadSpots(const w3St& st, const w3Rd& rd) {
  std::vector<furnSpot> out;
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
        auto ok = st.offRoadsOK(0.5, {E.p[0] + 0.6 * E.o[0], E.p[1] + 0.6 * E.o[1]});
        if (!ok.first || st.underDeck(4.6, ok.second)) continue;
        const wl2P p = ok.second;
        out.push_back({p, {-E.o[0], -E.o[1]}, std::max(m->wi, st.g->at(p[0], p[1])), 12, true});
      }
      const double f0 = side > 0 ? 0.5 * d : 0;
      for (int64_t q = w3FloorI((a - f0) / d); f0 + double(q) * d < b; ++q) {
        const double s = f0 + double(q) * d;
        const w3Smp* m = furnNearest(run, s);
        if (m->dt || s < a + 3 || s > b - 3 || furnNearCut(cuts, s)) continue;
        const double off = m->mono > 0.5 ? 0.45 : 0.75;
        const w3EdgeAt E = rd.edge(s, side);
        auto ok = st.offRoadsOK(0.4, {E.p[0] + off * E.o[0], E.p[1] + off * E.o[1]});
        if (!ok.first || st.underDeck(8.7, ok.second)) continue;
        const wl2P p = ok.second;
        double y = st.g->at(p[0], p[1]);
        if (m->mono > 0.5) y = std::max(y, m->wi);
        out.push_back({p, {-E.o[0], -E.o[1]}, y, 14, false});
      }
    }
  }
  return out;
}

}  // namespace furnPassImpl
using namespace furnPassImpl;

void w3St::furniture() {
  // The signal poles' places are found on the workers; stop signs and signals are then built in arm order.
  std::vector<std::pair<const w3Jn*, const w3Arm*>> arms;
  for (const auto& j : jn)
    for (const auto& a : j->arms) arms.push_back({j.get(), a.get()});
  auto signalled = [](const w3Arm& a) { return a.signal && a.approach && a.barAt > 0; };
  std::vector<std::pair<bool, wl2P>> poles(arms.size());
  m3Par(0, int64_t(arms.size()), [&](int64_t i) {
    const auto [j, a] = arms[size_t(i)];
    if (signalled(*a)) poles[size_t(i)] = signalSpot(*j, *a);
  });
  for (size_t i = 0; i < arms.size(); ++i) {
    const auto [j, a] = arms[i];
    if (signalled(*a)) signal(*j, *a, poles[i]);
    else if (a->stop && a->barAt > 0) stopSign(*a);
  }

  // The lamps' places only read the finished roads and pads, so the workers find them
  // (each into its own slot); lamps are then kept and built one by one in the original order.
  const size_t mapped = std::min(t->Lamps.size(), kMaxMappedLamps);
  std::vector<furnMapped> found(mapped);
  m3Par(0, int64_t(mapped), [&](int64_t i) { found[size_t(i)] = furnMappedSpot(*this, t->Lamps[size_t(i)]); });
  // A lamp past the tile's square is the neighbour's to build; it still keeps the others
  // at their spacing, as it does there.
  for (size_t i = 0; i < mapped; ++i) {
    const furnMapped& f = found[i];
    if (!f.ok) continue;
    lamps.push_back(f.p);
    const int64_t code = i < t->LampK.size() ? t->LampK[i] : 0;
    if (holds(f.p)) streetLight(code, f.rd, false, f.p[0], g->at(f.p[0], f.p[1]), f.p[1], f.d);
  }

  std::vector<std::vector<furnSpot>> spots(rds.size());
  m3Par(0, int64_t(rds.size()), [&](int64_t i) { spots[size_t(i)] = furnRoadSpots(*this, *rds[size_t(i)]); });
  for (size_t i = 0; i < rds.size(); ++i)
    for (const furnSpot& c : spots[i]) {
      if (!lampFree(c.free, c.p)) continue;
      lamps.push_back(c.p);
      if (holds(c.p)) streetLight(0, rds[i].get(), c.front, c.p[0], c.y, c.p[1], c.d);
    }
}

}  // namespace ov::tile
