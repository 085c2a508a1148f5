// The junction, approach and crosswalk lines of tile.xml that the mod runs traffic
// and pedestrians from.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "world/tile/streets/furniture/signal_plans.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace jnLinesImpl {

const char* jnBool(bool b) { return b ? "true" : "false"; }

}  // namespace jnLinesImpl
using namespace jnLinesImpl;

// Returns the centre offset and total width of the lanes that carry traffic towards the junction.
// With L0 = -6, nB = 2 and lw = 3, an arm with dir > 0 spans -6 to 0 and gives {-3, 6}; otherwise
// the span starts past the nB and nC lanes. A one-way road counts in full.
std::pair<double, double> w3ArriveLanes(const w3Arm& a) {
  if (!a.rd) return {0, 0};
  const w3Rd& rd = *a.rd;
  // A road without a lane plan is read as one lane each way, each hw wide.
  w3Lanes one;
  one.nF = 1, one.nB = 1, one.lw = rd.hw;
  const w3Lanes& lp = rd.lp ? *rd.lp : one;
  const double L0 = lp.xL(rd.hw), R0 = lp.xR(rd.hw);
  double lo = 0, hi = 0;
  if (lp.oneWay) lo = L0, hi = R0;
  else if (a.dir > 0) lo = L0, hi = L0 + double(lp.nB) * lp.lw;
  else lo = L0 + double(lp.nB + lp.nC) * lp.lw, hi = R0;
  return {(lo + hi) / 2, hi - lo};
}

void w3St::lifeXML() {
  auto& xml = out->xmlMore;
  for (size_t i = 0; i < jn.size(); ++i) {
    const w3Jn& J = *jn[i];
    // A skipped junction still uses up its index, so the j numbers written can have gaps.
    if (J.arms.empty()) continue;
    const std::string plan = w3JnPlan(&J);
    xml.push_back(fmt::format("  <junction j=\"{}\" x=\"{:.2f}\" z=\"{:.2f}\" sig=\"{}\"{}/>", i, J.p[0], J.p[1],
                              jnBool(J.signal), plan.empty() ? "" : " cy=\"" + plan + "\""));
    for (const auto& ap : J.arms) {
      const w3Arm& a = *ap;
      if (!a.rd) continue;
      w3Rd& rd = *a.rd;
      const int grp = a.green ? 0 : 1;
      if (a.approach) {
        // The order decides: signal and stop need a bar, so a stop arm without one falls through
        // to yield if another road is major or its own is a service road, and otherwise stays
        // none.
        const char* ctl = "none";
        if (a.signal && a.barAt > 0) ctl = "signal";
        else if (a.stop && a.barAt > 0) ctl = "stop";
        else if ((J.major && J.major != a.rd) || rd.kind == "service") ctl = "yield";
        // The bar's distance, or 1 m beyond back, capped by avail: a bar at 12 with 8 available
        // gives 8, no bar with back 5 gives 6.
        const double q = std::min(a.barAt > 0 ? a.barAt : a.back + 1, a.avail);
        const double s = a.sJ + a.dir * q;
        auto [c, wd] = w3ArriveLanes(a);
        const w3SurfAt P = rd.surf(s, c);
        bool lt = false;
        if (std::string(ctl) == "signal")
          if (const auto* t = w3ArriveTurns(a)) lt = std::find(t->begin(), t->end(), 1) != t->end();
        xml.push_back(fmt::format(
            "  <approach j=\"{}\" x=\"{:.2f}\" z=\"{:.2f}\" dx=\"{:.3f}\" dz=\"{:.3f}\" g=\"{}\" w=\"{:.2f}\" ctl=\"{}\"{}/>",
            i, P.p[0], P.p[1], -a.d[0], -a.d[1], grp, wd, ctl, lt ? " lt=\"1\"" : ""));
      }
      if (a.cross > 0 && rd.paint) {
        // The line runs across the full road width, and walkHeads gets the same station.
        const double s = a.sJ + a.dir * (a.cwAt + 1.5);
        const w3SurfAt A = rd.surf(s, -rd.hw), B = rd.surf(s, rd.hw);
        const bool sig = J.signal && a.signal;
        xml.push_back(fmt::format("  <walk j=\"{}\" x0=\"{:.2f}\" z0=\"{:.2f}\" x1=\"{:.2f}\" z1=\"{:.2f}\" g=\"{}\" sig=\"{}\"/>", i,
                                  A.p[0], A.p[1], B.p[0], B.p[1], grp, jnBool(sig)));
        if (sig) walkHeads(J, plan, a, s);
      }
    }
  }
  for (const auto& cp : t->Cross) {
    const wl2P p{cp.U * mpu, cp.V * mpu};
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
    w3Rd* best = nullptr;
    // The starting value 8 is also the search limit in metres; on a tie the earlier road stays.
    double bestD = 8, bestS = 0;
    for (const auto& r : rds) {
      if (!r->paint || r->l.brid) continue;
      auto pr = r->project(p);
      if (pr.dist < bestD) best = r.get(), bestD = pr.dist, bestS = pr.s;
    }
    if (!best || bestS < 2 || bestS > best->length - 2) continue;
    bool nearJn = false;
    // A crossing less than 24 m from a junction entry on the same road is left out; at exactly 24
    // m it is written.
    for (const auto& j : jn)
      for (const auto& e : j->ents)
        if (e.rd == best && std::abs(e.s - bestS) < 24) nearJn = true;
    if (nearJn) continue;
    const w3SurfAt A = best->surf(bestS, -best->hw), B = best->surf(bestS, best->hw);
    xml.push_back(fmt::format("  <walk j=\"-1\" x0=\"{:.2f}\" z0=\"{:.2f}\" x1=\"{:.2f}\" z1=\"{:.2f}\" g=\"0\" sig=\"false\"/>",
                              A.p[0], A.p[1], B.p[0], B.p[1]));
  }
}

}  // namespace ov::tile
