// Road decals of detail-3 streets (rumble strips, wear, patches and crack seal, faded
// paint, slush, drains, manholes and vents, stains), lane closures and closed streets.
#include <fmt/format.h>

#include <cmath>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/markings/motorway_paint.h"
#include "world/tile/streets/parking/road_life.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
// Lays wear, paint and covers as flat quads just over the road, and builds works and closures from
// boxes, cones and barrels. rlRoadDecals and rlLaneWork take one road per call; the other methods
// go through the whole network or one mapped line. The layers of rlRoadDecals have different
// lifts, from 0.018 m for wear to 0.03 m for kerb slush, so overlapping ones do not flicker.
// Varied choices come from m3H on positions and road indices, not from a running random state. The
// wear and slush counts belong to the caller and carry over from road to road.
constexpr int64_t kRdWearBudget = 5000, kRdSlushBudget = 2500, kRdMaxDrains = 600, kRdMaxManholes = 600,
                  kRdMaxVents = 12, kRdMaxStains = 600;

int64_t rdT(double x) { return w3TruncI(x * 10); }  // a position in tenths of a metre
// Lets a ramp count as its main road: "motorway_link" gives "motorway". The rumble strip test
// compares the full kind instead, so ramps get no rumble strips.
std::string rdBase(const std::string& kind) {
  const std::string link = "_link";
  if (kind.size() >= link.size() && kind.compare(kind.size() - link.size(), link.size(), link) == 0)
    return kind.substr(0, kind.size() - link.size());
  return kind;
}
bool rdMajor(const std::string& k) {
  const auto b = rdBase(k);
  return b == "motorway" || b == "trunk" || b == "primary" || b == "secondary";
}
bool rdArterial(const std::string& k) {
  const auto b = rdBase(k);
  return b == "motorway" || b == "trunk" || b == "primary";
}
// Roughness is read only when the surface list runs parallel to the road list; otherwise 0, which
// means sparse patches, no crack seal and no faded paint.
int64_t rdRough(const wtTileIn& t, int64_t i) {
  if (t.RSurf.size() != t.Roads.size() || i < 0 || uint64_t(i) >= t.RSurf.size()) return 0;
  return t.RSurf[size_t(i)].Rough;
}
// Strip pieces a strip of the road adds to a budget.
int64_t rdPieces(const w3Rd& rd) { return w3TruncI((rd.length - 12) / 12) + 1; }
bool rdInside(double size, double x, double z) { return x >= 0 && x <= size && z >= 0 && z <= size; }
}  // namespace

// Wear and slush are tested before a group of strips is laid and raised afterwards, so a total can
// end somewhat above its budget. The length test is written negated so that a NaN length is
// refused too.
void w3St::rlRoadDecals(rl3Plan& plan, const w3Rd& rd, int64_t& wear, int64_t& slush) {
  const double L = rd.length;
  if (!(L >= 8) || !rd.paint || rd.l.layer < 0 || !rd.lp) return;
  const w3Lanes& lp = *rd.lp;
  wsMesh& decal = plan.mesh("rl3Decal");
  const int64_t rough = t ? rdRough(*t, rd.i) : 0, n = rdPieces(rd);
  // Rumble strips on motorway and trunk shoulders.
  if ((rd.kind == "motorway" || rd.kind == "trunk") && L > 12) {
    const w3CarLanes c = lp.carLanes(rd.hw);
    // Caps the strip's centre so that its 0.2 m half width ends 0.05 m inside the road edge: with
    // hw 7 the centre is at most 6.75.
    const double g = rd.hw - 0.25;
    if (c.fwd > 0) {
      const double h = std::min(g, c.right + 0.35);
      for (const auto& sp : w3HwyRumbleSpans(*this, rd, 6, L - 6))
        rlStrip(decal, rd, kRdRumble, sp[0], sp[1], h - 0.2, h + 0.2, 0.02, 4.8);
    }
    // A one-way road has no oncoming lanes to measure from, so its left strip is placed from the
    // left road edge inwards.
    if (rd.oneWay || c.back > 0) {
      double h = 0;
      if (!rd.oneWay) h = -std::min(g, c.left + 0.35);
      else if (lp.shL > 0) h = -rd.hw + lp.gut + lp.pL + lp.bkL + lp.shL - 0.35;
      else h = -rd.hw + 0.35;
      rlStrip(decal, rd, kRdRumble, 6, L - 6, h - 0.2, h + 0.2, 0.02, 4.8);
    }
    ++plan.n["rumble"];
  }
  const auto lanes = [&](const std::function<void(double)>& f) {
    for (int64_t k = 0; k < lp.nF; ++k) f(lp.laneMid(rd.hw, 1, k));
    for (int64_t k = 0; k < lp.nB; ++k) f(lp.laneMid(rd.hw, -1, k));
  };
  // Wheel-track wear.
  if ((rdMajor(rd.kind) || rough > 0) && wear < kRdWearBudget) {
    lanes([&](double c) {
      rlStrip(decal, rd, kRdWear, 6, L - 6, c - lp.lw / 2, c + lp.lw / 2, 0.018, 12);
      wear += n;
    });
    ++plan.n["wear"];
  }
  // Patches, and crack seal behind them on rough roads.
  {
    // Mean spacing of patches in metres. For a hash between 0 and 1 the step is 0.6 to 1.4 times
    // this, so 21 to 49 m on rough roads and 48 to 112 m on others.
    const double K = rough > 0 ? 35 : 80;
    const int64_t I = rdT(double(rd.i));
    for (double s = 6 + K * m3H(I, 10, 901); s < L - 10;) {
      // Offset of the patch's middle from the road line, kept 1.5 m short of either edge; w below
      // is the half width.
      const double v = (2 * m3H(I, rdT(s), 903) - 1) * (rd.hw - 1.5);
      double w = 1.3 * m3H(rdT(v), rdT(s), 905) + 0.6;
      if (m3H(rdT(s), I, 906) < 0.15) w = std::min(rd.hw, 0.5 * lp.lw + 0.2);
      const double c = 4.6 * m3H(rdT(s), rdT(v), 904) + 1.4;
      // Passing the patch's own length as the repeat makes rlStrip show the picture once,
      // stretched over the patch, wherever along the road it starts.
      rlStrip(decal, rd, kRdPatch, s, s + c, v - w, v + w, 0.022, c);
      if (rough > 1) rlStrip(decal, rd, kRdCrack, s + c + 2, s + c + 14, v - 0.3, v + 0.3, 0.021, 12);
      ++plan.n["patches"];
      s += K * (0.6 + 0.8 * m3H(I, rdT(s), 902));
    }
  }
  // Faded lane paint on rough roads: centre line, forward lines, backward lines.
  if (rough > 0) {
    const double base = lp.split(rd.hw);
    // With nC 1, nF 2, nB 2, lw 3.5 and a base of -1.75 the strips are centred on 0, 5.25 and
    // -5.25.
    std::vector<double> at{base + double(lp.nC) * lp.lw / 2};
    for (int64_t j = 1; j < lp.nF; ++j) at.push_back(base + double(lp.nC) * lp.lw + double(j) * lp.lw);
    for (int64_t j = 1; j < lp.nB; ++j) at.push_back(base - double(j) * lp.lw);
    for (double x : at) rlStrip(decal, rd, kRdFaded, 6, L - 6, x - 0.45, x + 0.45, 0.025, 6);
    ++plan.n["faded"];
  }
  // Slush at the kerbs and in the wheel tracks of arterials.
  if (rdArterial(rd.kind) && slush < kRdSlushBudget) {
    wsMesh& sl = plan.mesh("rlSlush");
    for (double sg : {1.0, -1.0}) {
      const double a = sg * (rd.hw - 0.45);
      // The first offset is the road edge on both sides, so the picture's kerb side stays at the
      // kerb: with hw 5 the strips run from 5 to 4.1 and from -5 to -4.1.
      rlStrip(sl, rd, kRdSlush, 6, L - 6, a + 0.45 * sg, a - 0.45 * sg, 0.03, 12);
      slush += n;
    }
    lanes([&](double c) {
      // Tested again for each lane, because the kerb strips and earlier lanes may have used up the
      // budget.
      if (slush >= kRdSlushBudget) return;
      rlStrip(sl, rd, kRdSnow, 6, L - 6, c - lp.lw / 2, c + lp.lw / 2, 0.028, 12);
      slush += n;
    });
  }
}

void w3St::rlDrains(rl3Plan& plan) {
  int64_t& drains = plan.n["drains"];
  for (const auto& rp : rds) {
    const w3Rd& rd = *rp;
    for (const auto& side : rd.runs)
      for (const auto& run : side)
        for (int end = 0; end < 2; ++end) {
          // Only run ends marked 1 get a drain, set 3 m inside the run.
          if ((end == 0 ? run->endA : run->endB) != 1 || drains >= kRdMaxDrains) continue;
          const double s = end == 0 ? run->a + 3 : run->b - 3;
          if (s < 1 || s > rd.length - 1) continue;
          const w3EdgeAt e = rd.edge(s, run->side);
          const double y = rd.surf(s, (rd.hw - 0.4) * run->side).y;
          const wl2P d = rd.dir(s);
          rlSpot(plan.mesh("rl3Decal"), kRdDrain, y + 0.024, 0.9, 0.5, e.p[0] - 0.4 * e.o[0], e.p[1] - 0.4 * e.o[1], d[0],
                 d[1]);
          ++drains;
        }
  }
  // Taking the reference above created the entry, so it is removed again when no drain was placed.
  if (drains == 0) plan.n.erase("drains");
}

// Junction covers come first and mapped ones get what is left of the shared limit. Covers in dense
// blocks are also appended to vents for the caller, up to 12; the size test stands before rlDense
// so that a full list costs no building search.
void w3St::rlManholes(rl3Plan& plan, const rl3In& in, std::vector<std::array<double, 3>>& vents) {
  int64_t made = 0;
  const auto vent = [&](double x, double y, double z) {
    if (vents.size() < size_t(kRdMaxVents) && rlDense(x, z)) vents.push_back({x, y, z});
  };
  for (const auto& jp : jn) {
    const w3Jn& j = *jp;
    if (!j.urban || j.arms.size() < 3 || made >= kRdMaxManholes) continue;
    const double h = m3H(w3TruncI(j.p[0]), w3TruncI(j.p[1]), 905);
    const wl2P d = j.arms[0]->d;
    // Moves the cover 2 to 4 m out of the junction's middle along its first arm, for a hash
    // between 0 and 1.
    const double qx = j.p[0] + (2 + 2 * h) * d[0], qz = j.p[1] + (2 + 2 * h) * d[1];
    const double y = rlY(qx, qz);
    rlSpot(plan.mesh("rl3Decal"), kRdManhole, y + 0.024, 0.75, 0.75, qx, qz, d[0], d[1]);
    ++made, ++plan.n["manholes"];
    vent(qx, y, qz);
  }
  const size_t rows = std::min(in.MH.size(), kRlMaxRecords);
  for (size_t i = 0; i < rows; ++i) {
    const auto& r = in.MH[i];
    const double x = r[0] * mpu, z = r[1] * mpu;
    if (!rdInside(size, x, z) || made >= kRdMaxManholes) continue;
    const double y = rlY(x, z);
    // Records of type 2 become drain grates and never vents, yet they count towards the same limit
    // and the same total.
    if (r[2] == 2) {
      rlSpot(plan.mesh("rl3Decal"), kRdDrain, y + 0.024, 0.9, 0.5, x, z, 1, 0);
    } else {
      rlSpot(plan.mesh("rl3Decal"), kRdManhole, y + 0.024, 0.75, 0.75, x, z, 1, 0);
      vent(x, y, z);
    }
    ++made, ++plan.n["mapped manholes"];
  }
}

void w3St::rlStains(rl3Plan& plan) {
  int64_t stains = 0;
  for (const auto& rp : rds)
    for (const auto& side : rp->runs)
      for (const auto& run : side)
        for (size_t j = 0; j < run->smp.size(); j += 2) {
          const w3Smp& m = run->smp[j];
          if (!m.dt || stains >= kRdMaxStains) continue;
          if (m3H(rdT(m.e[0]), rdT(m.e[1]), 906) < 0.45) continue;
          // Keeps the stain 0.3 m from either side: an m.W of 2 leaves 1.4 m to spread over, so dl
          // lies between m.oi + 0.3 and m.oi + 1.7. Narrow samples still get 0.2 m.
          const double w = std::max(0.2, m.W - 0.6);
          const double dl = m.oi + 0.3 + w * m3H(rdT(m.e[0]), rdT(m.e[1]), 907);
          const double px = m.e[0] + dl * m.n[0], pz = m.e[1] + dl * m.n[1];
          const rl3Cell& c = m3H(rdT(px), rdT(pz), 908) < 0.4 ? kRdOil : kRdBrown;
          const double sz = 0.35 + 0.5 * m3H(rdT(px), rdT(pz), 909);
          rlSpot(plan.mesh("rl3Decal"), c, m.wi + 0.012, sz, sz, px, pz, m.n[1], -m.n[0]);
          ++stains;
        }
  plan.n["stains"] = stains;
}

void w3St::rlLaneWork(rl3Plan& plan, const w3Rd& rd, const std::string& kind) {
  const double L = rd.length;
  if (!(L >= 60) || !rd.lp) return;
  // The work zone sits in the middle of the road and takes half of it, up to 220 m: 100 m gives 25
  // to 75, and 600 m gives 190 to 410.
  const double Z = std::min(220.0, L / 2), a = (L - Z) / 2, b = a + Z;
  const w3Lanes& lp = *rd.lp;
  const w3CarLanes c = lp.carLanes(rd.hw);
  wsMesh& kit = plan.mesh("rl3Kit");
  const auto at = [&](double s, double o, bool cone) {
    const auto q = rd.surf(s, o);
    if (cone) rlCone3(kit, q.p[0], q.y, q.p[1]);
    else rlBarrel3(kit, q.p[0], q.y, q.p[1]);
  };
  // A lane is closed only if a second forward lane stays open; otherwise cones just line the right
  // edge, and no rlWork line is written.
  const bool two = c.fwd >= 2;
  if (!two) {
    for (double s = a; s < b; s += 12) at(s, rd.hw - 0.5, true);
  } else {
    const double r = c.right, d0 = r - lp.lw;
    // Five barrels lead traffic out of the right lane over 30 m. With r 7 and lw 3.5 their offsets
    // are 6.6, 5.825, 5.05, 4.275 and 3.5.
    for (int k = 0; k < 5; ++k) at(a - 30 + 7.5 * k, (r - 0.4) - ((r - 0.4) - d0) * k / 4, false);
    for (double s = a + 9; s < b; s += 9) at(s, d0 + 0.25, true);
    at(b, d0 + 0.3 * lp.lw, false);
    at(b, d0 + 0.7 * lp.lw, false);
    const auto p0 = rd.surf(a, d0 + lp.lw / 2), p1 = rd.surf(b, d0 + lp.lw / 2);
    plan.xml.push_back(fmt::format(
        "  <rlWork x0=\"{:.2f}\" y0=\"{:.2f}\" z0=\"{:.2f}\" x1=\"{:.2f}\" y1=\"{:.2f}\" z1=\"{:.2f}\" w=\"{:.2f}\" k=\"{}\"/>",
        p0.p[0], p0.y, p0.p[1], p1.p[0], p1.y, p1.p[1], lp.lw, xmlAttr(kind)));
  }
  // Stands about 1.4 m outside the right kerb and faces against the road's direction, towards
  // forward traffic.
  const auto sign = [&](double s1, const rl3Cell& cell, double size) {
    const w3EdgeAt e = rd.edge(s1, 1);
    const wl2P d = rd.dir(s1);
    const auto qHit = offRoadsOK(0.5, {e.p[0] + 1.4 * e.o[0], e.p[1] + 1.4 * e.o[1]});
    const bool ok = qHit.first;
    const wl2P q = qHit.second;
    if (ok) rlPostSign(kit, cell, q[0], std::max(e.y - 0.1, g->at(q[0], q[1])), q[1], 1.6, size, size, -d[0], -d[1]);
  };
  // Signs that would fall before the road's start are left out. On 600 m they stand at 40 and 130;
  // on 300 m the zone starts at 75, so only the lane sign at 15 remains.
  if (a - 150 > 2) sign(a - 150, kRlWorksSign, 1.2);
  if (two && a - 60 > 2) sign(a - 60, kRlLaneClosedSign, 1.0);
  ++plan.n["lane closures"];
}

void w3St::rlClosedZone(rl3Plan& plan, const std::vector<std::array<double, 2>>& P) {
  if (P.size() < 2 || P.size() > kRlMaxPoints) return;  // bounded work: longer lines are skipped
  std::vector<wl2P> pts;
  pts.reserve(P.size());
  for (const auto& q : P) pts.push_back({q[0] * mpu, q[1] * mpu});
  wsMesh& kit = plan.mesh("rl3Kit");
  const rl3Cell grey = rl3Fill(3);
  for (int end = 0; end < 2; ++end) {
    const wl2P b = end == 0 ? pts[0] : pts.back();
    const wl2P nx = end == 0 ? pts[1] : pts[pts.size() - 2];
    // Points from the end into the closed stretch; B is its opposite, so the boards face whoever
    // arrives from outside.
    const wl2P u = unit2({nx[0] - b[0], nx[1] - b[1]});
    if (!rdInside(size, b[0], b[1])) continue;
    const double y = rlY(b[0], b[1]);
    const w3V2 A{u[1], -u[0]}, B{-u[0], -u[1]};
    rlBox(kit, grey, b, A, B, -1.34, -1.26, y, y + 1.5, -0.05, 0.05);
    rlBox(kit, grey, b, A, B, 1.26, 1.34, y, y + 1.5, -0.05, 0.05);
    rlPic(kit, kRlClosedBoard, true, b, A, B, -1.6, 1.6, y + 1.1, y + 1.45, 0.07);
    rlPic(kit, kRlStripes, true, b, A, B, -1.6, 1.6, y + 0.75, y + 0.95, 0.07);
    rlPic(kit, kRlStripes, true, b, A, B, -1.6, 1.6, y + 0.4, y + 0.6, 0.07);
    ++plan.n["road closed"];
  }
  // Length covered before the current segment. It keeps cones 15 m apart across bends: after 40 m
  // the next one stands 5 m into the segment, at 45.
  double lam = 0;
  int64_t cones = 0;
  for (size_t k = 0; k + 1 < pts.size(); ++k) {
    const double dx = pts[k + 1][0] - pts[k][0], dz = pts[k + 1][1] - pts[k][1], len = std::hypot(dx, dz);
    if (!(len > 0)) continue;
    const wl2P u{dx / len, dz / len};
    // Bounded work: cones only within the tile's reach of a segment.
    for (double t0 = std::fmod(15 - std::fmod(lam, 15), 15); t0 < len && cones < 200000; t0 += 15)
      for (double o : {-4.0, 4.0}) {
        const wl2P c{pts[k][0] + t0 * u[0] - o * u[1], pts[k][1] + t0 * u[1] + o * u[0]};
        // Counted before the tile test, so the limit bounds the positions tried and not just the
        // cones placed.
        ++cones;
        if (!rdInside(size, c[0], c[1])) continue;
        const w3RoadHit h = onRoad(0.3, c);
        if (h.rd) {
          const wl2P m = h.rd->mid(std::clamp(h.s, 0.0, h.rd->length));
          // A cone on a road stays only if that road's own line is within 1.5 m of the closed
          // line, which keeps crossing and neighbouring roads free.
          if (wl2Dist(pts, m[0], m[1]) > 1.5) continue;
        } else if (inFill(0.3, c)) {
          continue;
        }
        rlCone3(kit, c[0], rlY(c[0], c[1]), c[1]);
      }
    lam += len;
  }
}

}  // namespace ov::tile
