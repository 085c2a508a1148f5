// Junctions: where street roads cross or end on each other, their arms with set-backs,
// and the control rules (major road, signals, stop arms, crosswalks, stop bars, gaps).
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

w3CrossAt w3Cross(wl2P p1, wl2P d1, wl2P p2, wl2P d2) {
  double den = d2[1] * d1[0] - d1[1] * d2[0];
  if (std::fabs(den) < 1e-6) return {false, 0, 0, p1};
  double ex = p2[0] - p1[0], ez = p2[1] - p1[1];
  double t = (d2[1] * ex - d2[0] * ez) / den;
  double u = (d1[1] * ex - d1[0] * ez) / den;
  return {true, t, u, {p1[0] + t * d1[0], p1[1] + t * d1[1]}};
}

namespace {

struct MeetBox {
  double x0, z0, x1, z1;
};
// Needs a road with at least one point.
MeetBox meetBox(const w3Rd& r) {
  MeetBox b{r.c[0][0], r.c[0][1], r.c[0][0], r.c[0][1]};
  for (auto& p : r.c) b = {std::min(b.x0, p[0]), std::min(b.z0, p[1]), std::max(b.x1, p[0]), std::max(b.z1, p[1])};
  return b;
}

constexpr double kMeetCell = 8;
// Counted in points: a road of up to 32 points, or 31 segments, is scanned directly.
constexpr size_t kMeetShort = 32;
struct MeetKey {
  size_t operator()(const std::pair<int64_t, int64_t>& k) const {
    return std::hash<int64_t>()(k.first * 1000003 ^ k.second);
  }
};
// One road's segments by 8 m cell; only looked up, never walked, so its order is free.
using MeetGrid = std::unordered_map<std::pair<int64_t, int64_t>, std::vector<uint32_t>, MeetKey>;

// The box is widened by 1 cm, so a segment that touches a cell border is filed on both sides: x
// from 8 to 12 covers cells 0 and 1.
void meetCells(wl2P a, wl2P b, int64_t& x0, int64_t& x1, int64_t& z0, int64_t& z1) {
  x0 = w3FloorI((std::min(a[0], b[0]) - 0.01) / kMeetCell), x1 = w3FloorI((std::max(a[0], b[0]) + 0.01) / kMeetCell);
  z0 = w3FloorI((std::min(a[1], b[1]) - 0.01) / kMeetCell), z1 = w3FloorI((std::max(a[1], b[1]) + 0.01) / kMeetCell);
}
// Counted in doubles, because the product of two huge cell ranges would overflow an int64.
bool meetFew(int64_t x0, int64_t x1, int64_t z0, int64_t z1) {
  return (double(x1) - double(x0) + 1) * (double(z1) - double(z0) + 1) <= 64;
}

// A segment is filed in every cell its box covers, so a lookup over several cells can return it
// more than once. Segments covering over 64 cells go to wide instead, and the caller has to try
// those each time.
MeetGrid meetGridOf(const w3Rd& r, std::vector<uint32_t>& wide) {
  MeetGrid g;
  for (size_t k = 0; k + 1 < r.c.size(); ++k) {
    int64_t x0, x1, z0, z1;
    meetCells(r.c[k], r.c[k + 1], x0, x1, z0, z1);
    if (!meetFew(x0, x1, z0, z1)) {  // only a hostile line has such a segment
      wide.push_back(uint32_t(k));
      continue;
    }
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t z = z0; z <= z1; ++z) g[{x, z}].push_back(uint32_t(k));
  }
  return g;
}

}  // namespace

// Lists the hits in a fixed order, by road pair, then crossings by segment, then road ends.
// junctions() depends on it, since the first hit of a cluster sets the junction's point. The list
// stops at kW3MaxHits.
std::vector<w3Hit> w3Meetings(const w3St& st, bool pairScan) {
  std::vector<w3Hit> hits;
  const auto& rds = st.rds;
  std::vector<MeetBox> boxes;
  for (auto& r : rds) boxes.push_back(meetBox(*r));
  std::vector<MeetGrid> grids(rds.size());
  std::vector<std::vector<uint32_t>> wides(rds.size());
  std::vector<bool> made(rds.size(), false);
  std::vector<uint32_t> cand;
  auto full = [&] { return hits.size() >= kW3MaxHits; };
  for (size_t i = 0; i < rds.size() && !full(); ++i)
    for (size_t j = i + 1; j < rds.size() && !full(); ++j) {
      const w3Rd& A = *rds[i];
      const w3Rd& B = *rds[j];
      if (A.l.brid != B.l.brid || A.l.layer != B.l.layer) continue;
      const MeetBox &a = boxes[i], &b = boxes[j];
      // Wider than the hw + 1.2 m reach of the end test below, so a side road that stops just
      // short of the other is not thrown out here.
      double m = std::max(A.hw, B.hw) + 2;
      if (a.x0 > b.x1 + m || b.x0 > a.x1 + m || a.z0 > b.z1 + m || b.z0 > a.z1 + m) continue;
      auto tryPair = [&](size_t k, size_t l) {
        auto x = w3Cross(A.c[k], {A.c[k + 1][0] - A.c[k][0], A.c[k + 1][1] - A.c[k][1]}, B.c[l],
                         {B.c[l + 1][0] - B.c[l][0], B.c[l + 1][1] - B.c[l][1]});
        if (x.ok && x.t >= 0 && x.t <= 1 && x.u >= 0 && x.u <= 1 && !full())
          hits.push_back({x.q, i, j, A.s[k] + x.t * (A.s[k + 1] - A.s[k]), B.s[l] + x.u * (B.s[l + 1] - B.s[l])});
      };
      // Short roads are compared segment by segment: a grid would not pay for itself.
      if (pairScan || B.c.size() <= kMeetShort) {
        for (size_t k = 0; k + 1 < A.c.size(); ++k)
          for (size_t l = 0; l + 1 < B.c.size(); ++l) tryPair(k, l);
      } else {
        // Built at the first pair that needs it and kept for the later roads that meet the same B.
        if (!made[j]) grids[j] = meetGridOf(B, wides[j]), made[j] = true;
        for (size_t k = 0; k + 1 < A.c.size(); ++k) {
          const wl2P &p = A.c[k], &q = A.c[k + 1];
          if (std::max(p[0], q[0]) < b.x0 - 0.01 || std::min(p[0], q[0]) > b.x1 + 0.01 ||
              std::max(p[1], q[1]) < b.z0 - 0.01 || std::min(p[1], q[1]) > b.z1 + 0.01)
            continue;
          int64_t x0, x1, z0, z1;
          meetCells(p, q, x0, x1, z0, z1);
          cand.assign(wides[j].begin(), wides[j].end());
          if (meetFew(x0, x1, z0, z1)) {
            for (int64_t x = x0; x <= x1; ++x)
              for (int64_t z = z0; z <= z1; ++z)
                if (auto it = grids[j].find({x, z}); it != grids[j].end())
                  cand.insert(cand.end(), it->second.begin(), it->second.end());
          } else {
            // The full list already holds the wide segments, so they are taken out first.
            cand.clear();
            for (size_t l = 0; l + 1 < B.c.size(); ++l) cand.push_back(uint32_t(l));
          }
          // Ascending order gives the same sequence as the direct scan, and dropping repeats keeps
          // a segment found in two cells from yielding the same hit twice.
          std::sort(cand.begin(), cand.end());
          cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
          for (uint32_t l : cand) tryPair(k, l);
        }
      }
      for (int x = 0; x < 2; ++x) {
        const w3Rd& X = x == 0 ? A : B;
        const w3Rd& Y = x == 0 ? B : A;
        // Catches roads that end on or just short of the other: with hw = 3, an end less than 4.2
        // m from the centre line counts. The hit takes the point on the other road's centre line.
        for (double e : {0.0, X.length}) {
          auto pr = Y.project(X.mid(e));
          if (pr.dist < Y.hw + 1.2 && !full()) {
            w3Hit h{Y.mid(pr.s), i, j, 0, 0};
            if (x == 0) h.sa = e, h.sb = pr.s;
            else h.sa = pr.s, h.sb = e;
            hits.push_back(h);
          }
        }
      }
    }
  return hits;
}

void w3St::junctions() {
  auto hits = w3Meetings(*this, false);
  // Junction points by 12 m cell, to find the first junction near a meeting.
  std::map<std::pair<int64_t, int64_t>, std::vector<size_t>> cells;
  std::map<std::pair<size_t, size_t>, std::vector<double>> entered;  // (junction, road) → stations
  for (const auto& h : hits) {
    // Cells are as wide as the 12 m join distance, so the 3 by 3 block around a hit holds every
    // junction that can be near enough.
    int64_t cx = w3FloorI(h.p[0] / 12), cz = w3FloorI(h.p[1] / 12);
    size_t found = SIZE_MAX;
    for (int64_t x = cx - 1; x <= cx + 1; ++x)
      for (int64_t z = cz - 1; z <= cz + 1; ++z) {
        auto it = cells.find({x, z});
        if (it == cells.end()) continue;
        for (size_t k : it->second) {
          // Indexes in a cell ascend, so the search can stop here; the lowest junction index in
          // reach wins.
          if (k >= found) break;
          if (std::hypot(jn[k]->p[0] - h.p[0], jn[k]->p[1] - h.p[1]) < 12) found = k;
        }
      }
    if (found == SIZE_MAX) {
      found = jn.size();
      auto J = std::make_unique<w3Jn>();
      J->p = h.p;
      jn.push_back(std::move(J));
      cells[{cx, cz}].push_back(found);
    }
    w3Jn& J = *jn[found];
    for (int e = 0; e < 2; ++e) {
      size_t ri = e == 0 ? h.a : h.b;
      double s = e == 0 ? h.sa : h.sb;
      auto& seen = entered[{found, ri}];
      bool dup = false;
      // A road enters a junction once per 15 m of its length, which merges the crossing and end
      // hits of one meeting. A loop that comes back at a distant station gets a second entry.
      for (double o : seen)
        if (std::fabs(o - s) < 15) {
          dup = true;
          break;
        }
      if (dup) continue;
      seen.push_back(s);
      J.ents.push_back({rds[ri].get(), s});
    }
  }
  for (auto& jp : jn) {
    w3Jn& J = *jp;
    if (J.ents.empty()) continue;
    J.y = J.ents[0].rd->surf(J.ents[0].s, 0).y;
    for (const auto& E : J.ents)
      for (double dir : {-1.0, 1.0}) {
        double avail = dir > 0 ? E.rd->length - E.s : E.s;
        // A stub under 5 m makes no arm, so a road that ends here has one arm and a road that runs
        // through has two.
        if (avail < 5) continue;
        wl2P a = E.rd->mid(E.s), b = E.rd->mid(E.s + dir * std::min(10.0, avail));
        auto A = std::make_unique<w3Arm>();
        A->rd = E.rd, A->sJ = E.s, A->dir = dir;
        A->d = unit2({b[0] - a[0], b[1] - a[1]});
        A->ang = std::atan2(A->d[1], A->d[0]);
        A->avail = avail;
        // One-way traffic runs towards higher stations, so only the arm on the lower side leads
        // into the junction.
        A->approach = !E.rd->oneWay || dir == -1;
        J.arms.push_back(std::move(A));
      }
    for (auto& A : J.arms)
      for (const auto& E : J.ents) {
        if (E.rd == A->rd) continue;
        wl2P dE = E.rd->dir(E.s);
        double sine = std::fabs(dE[1] * A->d[0] - dE[0] * A->d[1]);
        // Roads within about 15 degrees of each other set no distance, as their overlap has no
        // useful end.
        if (sine < 0.26) continue;
        // Distance along the arm to the other road's edge. For hw = 4 it is 4 m at a right angle
        // and 8 m at 30 degrees; the floor of 0.4 caps it at 10 m for flatter angles.
        A->back = std::max(A->back, E.rd->hw / std::max(0.4, sine));
        double cosine = std::fabs(dE[0] * A->d[0] + dE[1] * A->d[1]);
        A->clr = std::max(A->clr, (cosine * A->rd->hw + E.rd->hw) / std::max(0.4, sine));
      }
    std::stable_sort(J.arms.begin(), J.arms.end(), [](const auto& x, const auto& y) { return x->ang < y->ang; });
  }
}

// True when two different roads merely continue each other: both end within 1.5 m of the meeting
// and their arms point apart to within about 30 degrees of a straight line.
bool w3PassThrough(const w3Jn& j) {
  if (j.ents.size() != 2 || j.arms.size() != 2) return false;
  const w3Rd* a = j.arms[0]->rd;
  const w3Rd* b = j.arms[1]->rd;
  if (a == b) return false;
  if (a->kind != b->kind && (a->kind == "service" || b->kind == "service")) return false;
  if (a->oneWay != b->oneWay) return false;
  for (const auto& e : j.ents)
    if (e.s > 1.5 && e.s < e.rd->length - 1.5) return false;
  const wl2P &d0 = j.arms[0]->d, &d1 = j.arms[1]->d;
  return d0[0] * d1[0] + d0[1] * d1[1] < -0.87;
}

// Sides of the major road on which side roads open, as bits 1 and 2. 0 means that the caller
// interrupts the whole line instead, as for signals, stop bars, crosswalks, a strong side road or
// an urban crossing with mouths on both sides.
int w3MouthSides(const w3Jn& j, const w3Arm& a) {
  if (a.rd != j.major || j.signal || a.cross > 0 || a.barAt > 0 || a.stop || a.rd->kind == "service") return 0;
  int through = 0;
  for (const auto& b : j.arms)
    if (b->rd == a.rd && std::fabs(b->sJ - a.sJ) <= 1) ++through;
  if (through < 2) return 0;
  wl2P d = a.rd->dir(a.sJ);
  int r = 0;
  for (const auto& b : j.arms) {
    if (b->rd == a.rd || b->rd->kind == "service") continue;
    if (b->rd->rank >= a.rd->rank && b->rd->rank >= 3) return 0;
    // Positive on the side of the direction turned a quarter: d = (1, 0) and a side arm along (0,
    // 1) give 1, so bit 2.
    double v = b->d[0] * (-d[1]) + b->d[1] * d[0];
    r |= v > 0 ? 2 : 1;
  }
  if (r == 3 && j.urban) return 0;
  return r;
}

void w3St::junctionRules() {
  for (auto& jp : jn) {
    w3Jn& J = *jp;
    int roads = 0;
    for (const auto& e : J.ents)
      if (e.rd->kind != "service") ++roads;
    bool pass = w3PassThrough(J);
    if (roads < 2 || pass) {
      // A mere continuation gets no rules, but both road ends are marked as joined.
      if (pass)
        for (const auto& e : J.ents) {
          if (e.s < 1.5) e.rd->endOn[0] = true;
          if (e.s > e.rd->length - 1.5) e.rd->endOn[1] = true;
        }
      continue;
    }
    int k = 0;
    // The major road has the highest rank, then the larger width if it differs by over 0.3 m, then
    // the greater length. On a full tie the earlier entry stays.
    w3Rd* M = J.ents[0].rd;
    for (const auto& e : J.ents) {
      w3Rd* R = e.rd;
      if (R->rank >= 3) ++k;
      if (R->town) J.urban = true;
      bool take;
      if (R->rank != M->rank) take = R->rank > M->rank;
      else if (std::fabs(R->w - M->w) > 0.3) take = R->w > M->w;
      else take = R->length > M->length;
      if (take) M = R;
    }
    J.major = M;
    if (!J.urban) J.urban = builtUp(J.p, 60);
    bool mapped = false;
    if (t)
      for (const auto& sp : t->Sig)
        if (std::hypot(sp[0] * mpu - J.p[0], sp[1] * mpu - J.p[1]) < 25) {
          mapped = true;
          break;
        }
    J.signal = mapped || (J.urban && k >= 2);
    if (J.signal) count("signal junctions");
    for (auto& ap : J.arms) {
      w3Arm& A = *ap;
      if (A.rd->kind == "service") continue;
      if (J.signal) {
        A.signal = true;
        A.green = A.rd == J.major;
      } else if (A.rd != J.major && A.approach) {
        A.stop = true;
      }
      // Without signals only the minor arms get a crosswalk, whether they stop here or lead away
      // one-way.
      if (J.urban && A.rd->paint && (J.signal || A.stop || (A.rd != J.major && !A.approach)))
        A.cross = J.signal ? 1 : 2;
      double c = std::max(A.back, A.clr);
      A.cwAt = 1 + c;
      // Crosswalks are dropped before the bar is placed, because the bar's distance depends on
      // whether one is left.
      if (A.cross > 0 && A.avail < A.cwAt + 5) A.cross = 0;
      if (A.cross > 0 && armInOther(A, A.cwAt, A.cwAt + 3)) A.cross = 0;
      if ((A.signal || A.stop) && A.approach) {
        // With c = 4 the crosswalk covers 5 to 8 m and the bar lies at 9.4 m; without a crosswalk
        // the bar moves up to 5.6 m.
        A.barAt = A.cross > 0 ? A.cwAt + 3 + 1.4 : 1.6 + c;
        if (A.avail < A.barAt + 3) A.barAt = 0;
        else if (armInOther(A, A.barAt - 0.25, A.barAt + 0.25)) A.barAt = 0;
      }
      // The gap in the lines reaches to the bar, else to the far side of the crosswalk, else half
      // a metre past the set-back.
      double e = A.barAt > 0 ? A.barAt : A.cross > 0 ? A.cwAt + 3 : c + 0.5;
      int sides = w3MouthSides(J, A);
      auto span = [&](double len) {
        double b = A.sJ + A.dir * len;
        // Sorted, because an arm with dir = -1 runs down the stations: sJ = 50 and len = 9.4 give
        // 40.6 to 50.
        return w3Span{std::min(A.sJ, b), std::max(A.sJ, b)};
      };
      if (sides != 0) {
        if (sides & 1) A.rd->edgeEx[0].push_back(span(1.5 + e));
        if (sides & 2) A.rd->edgeEx[1].push_back(span(1.5 + e));
      } else {
        A.rd->lineEx.push_back(span(e));
      }
    }
  }
}

}  // namespace ov::tile
