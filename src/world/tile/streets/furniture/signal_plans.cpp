/*
 * Works out which signal plan a junction needs, which states that plan runs through, and what a
 * head shows in each state. A plan is a short string built from the junction's arms; the state
 * list and the node names derive from it, so the same plan string has to be used for both. Further
 * helpers place the arriving lanes across the road and add lit discs and arrows to a mesh the
 * caller supplies. Nothing is kept between calls.
 */
#include "world/tile/streets/furniture/signal_plans.h"

#include <algorithm>
#include <cmath>

#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/lanes.h"
namespace ov::tile {
namespace sigPlanImpl {

// A mask has to equal 1 exactly: a lane with further bits set, such as 3, does not count. Null
// gives false.
bool sigHasLeftOnly(const std::vector<int>* t) {
  if (!t) return false;
  for (int m : *t)
    if (m == 1) return true;
  return false;
}

w3F sigFrame(w3V2 H, w3V2 out, w3V2 face) {
  w3F f;
  f.ox = H[0], f.oz = H[1], f.dx = out[0], f.dz = out[1], f.nx = face[0], f.nz = face[1];
  return f;
}

}  // namespace sigPlanImpl
using namespace sigPlanImpl;

// The pointer refers to the road plan's own list, so it must not outlive that plan.
const std::vector<int>* w3ArriveTurns(const w3Arm& arm) {
  if (!arm.rd || !arm.rd->lp) return nullptr;
  const auto& t = arm.dir < 0 ? arm.rd->lp->turnF : arm.rd->lp->turnB;
  return t ? &*t : nullptr;
}

std::string w3JnPlan(const w3Jn* jn) {
  if (!jn || !jn->signal) return "";
  bool heavy = false, leftMain = false, leftSide = false;
  int maxSide = -1;
  for (const auto& a : jn->arms) {
    if (!a || !a->signal || !a->rd) continue;
    const w3Rd& rd = *a->rd;
    if (a->green) {
      // Two lanes forward weigh as heavy on a one-way road, or when at least two also run back.
      if (rd.rank >= 5 || (rd.lp && rd.lp->nF >= 2 && (rd.lp->oneWay || rd.lp->nB >= 2))) heavy = true;
    } else {
      maxSide = std::max(maxSide, rd.rank);
    }
    if (a->approach && sigHasLeftOnly(w3ArriveTurns(*a))) (a->green ? leftMain : leftSide) = true;
  }
  std::string p;
  // The main road must strictly outrank the side arms: rank 4 against 4 gives no "M". With no side
  // arm, maxSide stays -1.
  if (heavy && jn->major && jn->major->rank > maxSide) p += "M";
  if (leftMain) p += "l";
  if (leftSide) p += "s";
  return p;
}

std::vector<std::string> w3SigStatesOf(const std::string& plan) {
  std::vector<std::string> s{"G0", "Y0", "R", "G1", "Y1"};
  if (plan.find('l') != std::string::npos) s.insert(s.end(), {"L0", "A0"});
  if (plan.find('s') != std::string::npos) s.insert(s.end(), {"L1", "A1"});
  return s;
}

std::pair<int, bool> w3SigColorL(const std::string& state, int g, bool overLeft) {
  // During a left phase the other heads show red. For "L1", a head over the left lane of group 1
  // gives {3, true}, and group 0 gives {1, false}.
  if (state.size() == 2 && (state[0] == 'L' || state[0] == 'A')) {
    if (overLeft && state[1] - '0' == g) return {state[0] == 'L' ? 3 : 2, true};
    return {1, false};
  }
  const std::string own = std::to_string(g);
  if (state == "G" + own) return {3, false};
  if (state == "Y" + own) return {2, false};
  return {1, false};
}

std::string w3SigNode(const std::string& plan, const std::string& state) {
  return plan.empty() ? "ovwSig_" + state : "ovwSig_" + plan + "_" + state;
}

std::vector<double> w3ArriveOffsets(const w3Arm& arm) {
  std::vector<double> o;
  if (!arm.rd) return {0};
  const w3Rd& rd = *arm.rd;
  // A road without a plan is read as one lane each way over its half width.
  w3Lanes one;
  one.nF = 1, one.nB = 1, one.lw = rd.hw;
  const w3Lanes& lp = rd.lp ? *rd.lp : one;
  const double L0 = lp.xL(rd.hw), lw = lp.lw;
  const int64_t n = arm.dir < 0 ? lp.nF : lp.nB;
  // With one lane each way, lw 3.5, nC 0 and L0 -3.5, both directions give 1.75: -3.5 + 1.5 × 3.5,
  // and -(-3.5 + 0.5 × 3.5).
  for (int64_t j = 0; j < std::max<int64_t>(1, n); ++j) {
    if (arm.dir < 0) o.push_back(L0 + (double(lp.nB + lp.nC + j) + 0.5) * lw);
    else o.push_back(-(L0 + (double(lp.nB - j) - 0.5) * lw));
  }
  return o;
}

// The integer division c / 2 picks the row: cell 3 gives (0.75, 0.75).
w3UV w3LitCellUV(int c) { return {float((c % 2) * 0.5 + 0.25), float((c / 2) * 0.5 + 0.25)}; }

void w3GlowArrow(wsMesh& m, int cell, w3V2 H, w3V2 out, w3V2 face, double yc, w3V3 n) {
  w3F f = sigFrame(H, out, face);
  w3UV uv = w3LitCellUV(cell);
  const double c = 0.046;
  w3Quad(m, {f.at(0.02, yc - 0.026, c), f.at(-0.095, yc - 0.026, c), f.at(-0.095, yc + 0.026, c), f.at(0.02, yc + 0.026, c)},
         {uv, uv, uv, uv}, n);
  // The head narrows from 0.15 m tall to 0.01 m, pointing along out.
  w3Quad(m, {f.at(0.1, yc - 0.005, c), f.at(0.02, yc - 0.075, c), f.at(0.02, yc + 0.075, c), f.at(0.1, yc + 0.005, c)},
         {uv, uv, uv, uv}, n);
}

void w3GlowDisk(wsMesh& m, int cell, const w3F& f, double ac, double yc, double co, double rad, w3V3 n) {
  w3UV uv = w3LitCellUV(cell);
  auto rim = [&](int i) {
    double th = i * 6.283185307179586 / 10;
    return f.at(ac + rad * std::cos(th), yc + rad * std::sin(th), co);
  };
  for (int i = 0; i < 10; ++i) w3sTri(m, f.at(ac, yc, co), rim(i), rim(i + 1), uv, n);
}

}  // namespace ov::tile
