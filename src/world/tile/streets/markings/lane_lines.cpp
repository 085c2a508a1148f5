/*
 * Turns the lane plan a road carries in lp into paint, with offsets measured across the road from
 * its axis (negative on the left) and s measured along it. w3LaneJoints stores in each pair of
 * joined roads the offset where their centres should meet. w3LaneLines picks that up through
 * w3LaneShift, so the joints have to be set before the lines are painted or the centre lines will
 * not bend to meet. Bus surfaces go to a mesh of their own, while lines and words go through the
 * shared paint helpers.
 */
#include "world/tile/streets/markings/lane_lines.h"

#include <cmath>

#include "world/tile/kit/gen1_content.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/markings/lane_plans.h"
namespace ov::tile {

// Only a true suffix is cut, and the bare text "_link" is looked up as it stands because something
// must remain in front of it.
int w3PaintRank(const std::string& kind) {
  const std::string link = "_link";
  if (kind.size() > link.size() && kind.compare(kind.size() - link.size(), link.size(), link) == 0)
    return w3RankOf(kind.substr(0, kind.size() - link.size()));
  return w3RankOf(kind);
}

// The right side keeps its kind in bits 0-1 and its layout in bits 4-5, the left side in bits 2-3
// and 6-7. So 18 (2 + 1 * 16) is slanted on the right, while 34 (2 + 2 * 16) is not.
bool w3SlantedSide(int64_t park, int side) {
  int64_t kind = side ? park & 3 : (park >> 2) & 3;
  int64_t layout = side ? (park >> 4) & 3 : (park >> 6) & 3;
  return kind == 2 && layout != 2;
}

void w3LaneJoints(w3St& st) {
  for (auto& j : st.jn) {
    if (!w3PassThrough(*j) || j->ents.size() != 2) continue;
    w3Rd* A = j->ents[0].rd;
    w3Rd* B = j->ents[1].rd;
    if (!A || !B || A == B) continue;
    if (A->oneWay || B->oneWay || !A->paint || !B->paint || !A->lp || !B->lp) continue;
    // Middle of the divider: the line between the directions, or the centre of the middle lane
    // where there is one.
    double mA = A->lp->split(A->hw) + double(A->lp->nC) * A->lp->lw / 2;
    double mB = B->lp->split(B->hw) + double(B->lp->nC) * B->lp->lw / 2;
    int eA = j->ents[0].s > A->length / 2 ? 1 : 0, eB = j->ents[1].s > B->length / 2 ? 1 : 0;
    // Where both roads start or both end at the joint, they run in opposite directions and left
    // and right swap, hence the sign. With mA = 0.5 and mB = -0.1 in that case, f is 0.3 for A and
    // -0.3 for B, which is the same spot on the ground.
    double k = eA != eB ? 1 : -1;
    double f = (mA + k * mB) / 2;
    A->cJ[size_t(eA)] = f, A->cJok[size_t(eA)] = true;
    B->cJ[size_t(eB)] = k * f, B->cJok[size_t(eB)] = true;
  }
}

std::pair<double, double> w3BarSpan(const w3Arm& arm) {
  const w3Rd& rd = *arm.rd;
  const w3Lanes& p = *rd.lp;
  double hw = rd.hw, L = p.xL(hw), R = p.xR(hw), C = p.split(hw), C2 = C + double(p.nC) * p.lw;
  if (rd.oneWay) return {std::max(-hw + 0.3, L), std::min(hw - 0.3, R)};
  // An arm with positive dir gets its bar across the backward lanes, the other across the forward
  // lanes. Starting from C2 there keeps the bar out of a middle lane.
  if (arm.dir > 0) return {std::max(-hw + 0.3, L), C - 0.25};
  return {C2 + 0.25, std::min(hw - 0.3, R)};
}

std::shared_ptr<wsMesh> w3BusPaint(w3St& st) {
  if (st.out && !st.out->texs.count("buslane3")) st.out->texs["buslane3"] = wtFlatTexture(170, 62, 46, 255, 7);
  return st.get("buslane3", "buslane3.dds", "0.3 1 0", false, false, 600);
}

void w3StripOn(wsMesh& m, const w3Rd& rd, double s0, double s1, double centre, double width, double lift, w3UV uv) {
  // Written as a negation so that a NaN length is refused along with a short one.
  if (!(s1 - s0 >= 0.3)) return;
  double o0 = centre - width / 2, o1 = centre + width / 2;
  if (w3Planar(rd, s0, s1)) {
    w3PaintStrip(m, rd, w3PaintStations(rd, {}, s0, s1), o0, o1, lift, uv);
    return;
  }
  // On a road that is not planar over the stretch the strip is cut into columns, each with
  // stations of its own.
  for (auto [c0, c1] : w3PaintCols(o0, o1)) w3PaintStrip(m, rd, w3PaintStations(rd, {c0, c1}, s0, s1), c0, c1, lift, uv);
}

void w3LaneLines(w3St& st, const w3Rd& rd, bool urban, const std::function<bool(double)>& nearJunction, int cell,
                 int centreCell, double s0, double s1) {
  const w3Lanes& p = *rd.lp;
  const double hw = rd.hw, lw = p.lw;
  const double L = p.xL(hw), R = p.xR(hw), C = p.split(hw), C2 = C + double(p.nC) * lw;
  auto shift = w3LaneShift(rd, p);
  // Centre and lane lines follow the joint shift; bay, edge and bike lines do not.
  auto solid = [&](int c, double o, double w, double a, double b) {
    if (!shift) return w3PaintLine(st, rd, c, a, b, o, w);
    w3ShiftRun(*shift, [&](double x, double y, double d) { w3PaintLine(st, rd, c, x, y, o + d, w); }, a, b);
  };
  auto dash = [&](int c, double o, double w, double a, double b) {
    if (!shift) return w3Dashed(st, rd, c, o, w, a, b);
    w3ShiftRun(*shift, [&](double x, double y, double d) { w3Dashed(st, rd, c, o + d, w, x, y); }, a, b);
  };
  // Two 0.1 lines centred 0.11 either side of C leave a gap of 0.12 between them.
  auto dbl = [&](double a, double b) {
    solid(centreCell, C - 0.11, 0.1, a, b);
    solid(centreCell, C + 0.11, 0.1, a, b);
  };
  const int64_t park = rd.i >= 0 && size_t(rd.i) < st.t->Roads.size() ? st.t->Roads[size_t(rd.i)].Park : 0;
  // Edge of a parking bay; slanted bays get no such line.
  if (p.pL > 0 && !w3SlantedSide(park, 0)) w3EdgeLine(st, rd, 0, cell, L, 0.1, s0, s1);
  if (p.pR > 0 && !w3SlantedSide(park, 1)) w3EdgeLine(st, rd, 1, cell, R, 0.1, s0, s1);
  const int rank = w3PaintRank(rd.kind);
  if (rd.oneWay) {
    for (int64_t i = 1; i < p.nF; i++) {
      double o = L + double(i) * lw;
      // The line beside a bus lane is solid and wider. A bus lane is the outermost lane, so on the
      // left that is the first line and on the right the last.
      if ((i == 1 && p.busL) || (i == p.nF - 1 && p.busR)) solid(cell, o, 0.2, s0, s1);
      else dash(cell, o, 0.12, s0, s1);
    }
    if ((!urban || p.shR > 0) && rd.w >= 5.5) {
      if (p.pL == 0) w3EdgeLine(st, rd, 0, centreCell, L, 0.12, s0, s1);
      if (p.pR == 0) w3EdgeLine(st, rd, 1, cell, R, 0.12, s0, s1);
    }
  } else if (p.shared) {
    if (rank >= 2 && rd.w >= 6) {
      if (urban && rank >= 3) dbl(s0, s1);
      else if (urban) dash(centreCell, C, 0.12, s0, s1);
      else {
        // Walks in 4 m steps and joins steps with the same answer into one piece. If nearJunction
        // holds below 10, then from s0 = 0 the samples 0, 4 and 8 agree, and the double line
        // covers 0 to 12 before the dashes begin.
        for (double a = s0; a < s1;) {
          bool near = nearJunction(a);
          double b = a;
          do b = std::min(s1, b + 4);
          while (b < s1 && nearJunction(b) == near);
          if (near) dbl(a, b);
          else dash(centreCell, C, 0.12, a, b);
          a = b;
        }
      }
    }
    if (!urban && rd.w >= 5.5 && rank >= 2) {
      if (p.pL == 0) w3EdgeLine(st, rd, 0, cell, -hw + 0.3, 0.12, s0, s1);
      if (p.pR == 0) w3EdgeLine(st, rd, 1, cell, hw - 0.3, 0.12, s0, s1);
    }
  } else {
    if (p.nC == 0) {
      dbl(s0, s1);
    } else {
      // A middle lane has a solid line on its outer side and a dashed one on its inner side,
      // mirrored at C and C2.
      solid(centreCell, C + 0.1, 0.1, s0, s1);
      dash(centreCell, C + 0.35, 0.1, s0, s1);
      dash(centreCell, C2 - 0.35, 0.1, s0, s1);
      solid(centreCell, C2 - 0.1, 0.1, s0, s1);
    }
    // Forward lanes are counted rightwards from C2 and backward lanes leftwards from C, so the
    // last line in each loop borders the outermost lane.
    for (int64_t i = 1; i < p.nF; i++) {
      double o = C2 + double(i) * lw;
      if (i == p.nF - 1 && p.busR) solid(cell, o, 0.2, s0, s1);
      else dash(cell, o, 0.12, s0, s1);
    }
    for (int64_t i = 1; i < p.nB; i++) {
      double o = C - double(i) * lw;
      if (i == p.nB - 1 && p.busL) solid(cell, o, 0.2, s0, s1);
      else dash(cell, o, 0.12, s0, s1);
    }
    if ((!urban || p.shR > 0) && rd.w >= 5.5) {
      if (p.pL == 0) w3EdgeLine(st, rd, 0, cell, L, 0.12, s0, s1);
      if (p.pR == 0) w3EdgeLine(st, rd, 1, cell, R, 0.12, s0, s1);
    }
  }
  const double len = s1 - s0;
  // Words along a side lane: forward from s0 + first, every 80 or 60 m, while they fit.
  auto along = [&](double first, double step, double room, const std::function<void(double, double)>& put) {
    for (double w = s0 + first; w + room < s1; w += step) put(w, +1);
  };
  for (int side : {1, 0}) {
    double bk = side ? p.bkR : p.bkL;
    if (!(bk > 0)) continue;
    w3EdgeLine(st, rd, side, cell, side ? R : L, 0.15, s0, s1);
    st.count("bike lanes (m)", w3TruncI(len));
    if (len < 20) continue;
    double c = side ? R + bk / 2 : L - bk / 2;
    bool back = side == 0 && !p.oneWay;
    along(8, 80, 10, [&](double w, double) {
      // Words for backward traffic are mirrored within the stretch: on [100, 185] the position w =
      // 108 becomes 177, 8 m after that traffic enters.
      if (back) w3WordsSmall(st, rd, {"BIKE", "LANE"}, s1 - (w - s0), -1, c, 0.75 * bk);
      else w3WordsSmall(st, rd, {"BIKE", "LANE"}, w, +1, c, 0.75 * bk);
    });
  }
  const auto& sc = st.t->Roads[size_t(rd.i)].Sc;
  if (sc.size() == 2 && len > 30) {
    double S = rd.project({sc[0] * st.mpu, sc[1] * st.mpu}).s;
    // Each word lies 40 m ahead of the school for its direction and needs 12 m to both ends of the
    // stretch, so a word near a cut is dropped, not moved.
    if (S - 40 >= s0 + 12 && S - 40 <= s1 - 12) {
      w3Words(st, rd, {"SCHOOL"}, S - 40, +1, R - lw / 2);
      st.count("school words");
    }
    if (!p.oneWay && S + 40 >= s0 + 12 && S + 40 <= s1 - 12) {
      w3Words(st, rd, {"SCHOOL"}, S + 40, -1, L + lw / 2);
      st.count("school words");
    }
  }
  for (int side : {1, 0}) {
    if (!(side ? p.busR : p.busL)) continue;
    st.count("bus lanes (m)", w3TruncI(len));
    double c = side ? R - lw / 2 : L + lw / 2;
    // Taking 0.24 off the lane width leaves 0.12 bare on each side, just enough to clear half of
    // the 0.2 bus line.
    w3StripOn(*w3BusPaint(st), rd, s0, s1, c, lw - 0.24, 0.011, {0.5f, 0.5f});
    if (len < 16) continue;
    bool back = side == 0 && !p.oneWay;
    along(6, 60, 8, [&](double w, double) {
      if (back) w3Words(st, rd, {"BUS", "ONLY"}, s1 - (w - s0), -1, c);
      else w3Words(st, rd, {"BUS", "ONLY"}, w, +1, c);
      st.count("bus lane words");
    });
  }
}

}  // namespace ov::tile
