// Road life in the street pass: a new plan per tile, filled step by step from the street
// model and the tile input's road-life block, kept in the build's own output for the
// road-life stage; its counters join the street counters at once.
#include <fmt/format.h>

#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

// Builds one tile's plan of road life and leaves it in the build output. roadLife makes the plan
// and runs the steps one after another. Each step adds to named meshes, text lines or counters,
// and a mesh comes into being when a step first asks for its name. The plan is handed on through
// out->rl3 only if it holds a mesh or a line, while its counters join the street counters under
// the prefix "rl " either way. Record positions are scaled by mpu before use.
wsMesh& rl3Plan::mesh(const std::string& name) {
  auto& p = m[name];
  if (!p) p = std::make_shared<wsMesh>(name, 0);
  return *p;
}
bool rl3Plan::empty() const { return m.empty() && xml.empty(); }

// The stage finds a plan's meshes by these names, so a mesh made under another name never becomes
// a node. The stage also cuts the last four characters off tex to find the sheet, so "rl3_lit.dds"
// leads to "rl3_lit".
const std::array<rl3NodeKind, 7>& rl3NodeKinds() {
  static const std::array<rl3NodeKind, 7> kinds{{
      {"rl3Kit", "rl3_atlas.dds", "", "0.3 1 0", true, true, false, 1200},
      {"rl3KitC", "rl3_atlas.dds", "", "0.3 1 0", true, false, false, 1200},
      {"rl3Decal", "rl3_decal.dds", "", "0.25 1 0", false, false, true, 1000},
      {"rlLeaves", "rl3_decal.dds", "", "0.25 1 0", false, false, true, 1000},
      {"rlSlush", "rl3_decal.dds", "", "0.25 1 0", false, false, true, 1000},
      {"rlWeighOpen", "rl3_lit.dds", "rl3_lit.dds", "0.1 1 0", false, false, false, 1200},
      {"rlWeighClosed", "rl3_lit.dds", "rl3_lit.dds", "0.1 1 0", false, false, false, 1200},
  }};
  return kinds;
}

void w3St::rlBillboards(rl3Plan& plan, const rl3In& in) {
  const size_t n = std::min(in.BB.size(), kRlMaxRecords);
  for (size_t i = 0; i < n; ++i) {
    const rl3BB& b = in.BB[i];
    const auto pHit = offRoadsOK(7, {b.U * mpu, b.V * mpu});
    const bool ok = pHit.first;
    const wl2P p = pHit.second;
    const bool onBuilding = ok && bldNear(
                                      [&](const w3Bl& bl) {
                                        return w3Inside(bl.poly, p[0], p[1]) || w3PolyDist(bl.poly, p) < 3;
                                      },
                                      3, p);
    // The range test is a negated "inside" test so that a NaN position, for which every comparison
    // is false, is dropped as well.
    if (!ok || !(p[0] >= 0 && p[0] <= size && p[1] >= 0 && p[1] <= size) || onBuilding) {
      ++plan.n["billboards dropped"];
      continue;
    }
    const double L = std::hypot(b.DU, b.DV);
    // A direction shorter than 0.5, or one that is NaN, is skipped without raising either counter.
    if (!(L >= 0.5)) continue;
    // The yaw is measured from +z towards +x: a direction of (1, 0) gives 1.571 and (0, 1) gives
    // 0.
    const double yaw = std::atan2(b.DU / L, b.DV / L);
    plan.xml.push_back(fmt::format("  <billboard x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" yaw=\"{:.3f}\" r=\"{}\"/>", p[0],
                                   g->at(p[0], p[1]), p[1], yaw, b.R));
    ++plan.n["billboards"];
  }
}

void w3St::rlTrails(rl3Plan& plan, const rl3In& in) {
  const size_t n = std::min(in.TR.size(), kRlMaxRecords);
  for (size_t i = 0; i < n; ++i) {
    const rl3TR& tr = in.TR[i];
    const wl2P p{tr.U * mpu, tr.V * mpu};
    const w3RoadHit near = rlNearRoad(20, p[0], p[1]);
    if (!near.rd) continue;
    const w3Rd& R = *near.rd;
    const wl2P d = R.dir(near.s);
    const w3EdgeAt e = R.edge(near.s, 1);
    const auto qHit = offRoadsOK(0.6, {e.p[0] + 1.6 * e.o[0], e.p[1] + 1.6 * e.o[1]});
    const bool ok = qHit.first;
    const wl2P q = qHit.second;
    if (ok) {
      // The post starts at the ground but no lower than 0.1 under the road edge: with the edge at
      // 2.0, ground at 1.5 gives 1.9 and ground at 2.3 gives 2.3.
      const double base = std::max(e.y - 0.1, g->at(q[0], q[1]));
      rlPostSign(plan.mesh("rl3Kit"), kRlTrailBoard, q[0], base, q[1], 1.3, 0.9, 0.45, -d[0], -d[1]);
    }
    // The line is written even when no place for the board was found. It keeps the record's own
    // point, with the road edge's height.
    plan.xml.push_back(fmt::format("  <rlTrail x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\" n=\"{}\" g=\"{}\"/>", p[0], e.y,
                                   p[1], xmlAttr(tr.N), xmlAttr(tr.G)));
    ++plan.n["trails"];
  }
}

void w3St::roadLife() {
  if (!t || t->detail() < 3 || !g) return;
  auto plan = std::make_shared<rl3Plan>();
  // Without a road-life block the steps still run, on empty lists, because drains, stains and
  // house props need no records.
  static const rl3In kNone;
  const rl3In& in = t->RL ? *t->RL : kNone;
  // A later closure record for the same road replaces an earlier one.
  std::map<int64_t, std::string> closures;
  for (size_t i = 0; i < std::min(in.RC.size(), kRlMaxRecords); ++i) closures[in.RC[i].I] = in.RC[i].K;
  int64_t wear = 0, slush = 0;
  for (const auto& rp : rds) {
    rlRoadDecals(*plan, *rp, wear, slush);
    const w3Rd& rd = *rp;
    const bool decals = rd.length >= 8 && rd.paint && rd.l.layer >= 0;  // lane work only where decals go
    if (auto it = closures.find(rd.i); decals && it != closures.end()) rlLaneWork(*plan, rd, it->second);
  }
  rlDrains(*plan);
  // rlManholes fills this list, so the vent lines can only be written after it has run.
  std::vector<std::array<double, 3>> vents;
  rlManholes(*plan, in, vents);
  for (const auto& v : vents)
    plan->xml.push_back(fmt::format("  <rlVent x=\"{:.2f}\" y=\"{:.2f}\" z=\"{:.2f}\"/>", v[0], v[1], v[2]));
  rlStains(*plan);
  for (size_t i = 0; i < std::min(in.CZ.size(), kRlMaxRecords); ++i) rlClosedZone(*plan, in.CZ[i].P);
  for (size_t i = 0; i < std::min(in.BS.size(), kRlMaxRecords); ++i) {
    const rl3BS& b = in.BS[i];
    rlBusStop(*plan, b.N, b.R, b.Sh == 1, b.Be == 1, {b.U * mpu, b.V * mpu});
  }
  rlBillboards(*plan, in);
  for (size_t i = 0; i < std::min(in.ST.size(), kRlMaxRecords); ++i) rlSite(*plan, in.ST[i]);
  rlTrails(*plan, in);
  houseProps(*plan);
  siteProps(*plan);
  if (!plan->empty() && out) out->rl3 = plan;
  for (const auto& [k, v] : plan->n) count("rl " + k, v);
}

}  // namespace ov::tile
