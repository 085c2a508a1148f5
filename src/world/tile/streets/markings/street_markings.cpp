/*
 * Paints the road markings of a tile as quads laid along each road by station and sideways offset.
 * Junctions, arms and roads must be in place first, since the pass only reads them. It goes from
 * lane joints and lines to stop bars, junction crosswalks and turn arrows, then to the mapped
 * crossings. The junction stations gathered at the start serve twice: they tell the lane lines
 * what is near a junction and keep mapped crossings away from it.
 */
#include "world/tile/streets/markings/street_markings.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/markings/lane_lines.h"
#include "world/tile/streets/markings/road_paint.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

int w3CentreCell(const wtTileIn& t) { return t.Style && t.Style->Markings == "white" ? 6 : 7; }

void w3Crosswalk(w3St& st, const w3Rd& rd, int kind, double sa, double sb) {
  // Callers measuring backwards along a road pass the ends reversed, and the insets below need sa
  // to be the smaller.
  if (sa > sb) std::swap(sa, sb);
  double d = rd.hw - 0.15;
  if (kind == 1) {
    for (int i = 0;; i++) {
      // Bars are 0.6 m wide and repeat every 1.2 m. With hw = 4, d is 3.85 and six bars start from
      // -3.5 to 2.5; the next would start at 3.7, past the limit of 3.55.
      double o = -d + 0.35 + 1.2 * i;
      if (!(o <= d - 0.3)) break;
      w3PaintQuad(st, rd, 6, sa + 0.25, sb - 0.25, o, o + 0.6);
    }
    w3PaintQuad(st, rd, 6, sa, sa + 0.2, -d, d);
    w3PaintQuad(st, rd, 6, sb - 0.2, sb, -d, d);
  } else {
    w3PaintQuad(st, rd, 6, sa, sa + 0.3, -d, d);
    w3PaintQuad(st, rd, 6, sb - 0.3, sb, -d, d);
  }
  st.count("crosswalks");
}

void w3St::markings() {
  const int centre = w3CentreCell(*t);
  w3LaneJoints(*this);
  // The junction stations of every road, gathered once (looked up by road, never walked by pointer).
  std::map<const w3Rd*, std::vector<double>> entries;
  for (auto& j : jn)
    for (auto& e : j->ents) entries[e.rd].push_back(e.s);
  // Static, because stationsOf returns a reference and needs something lasting for roads without a
  // junction.
  static const std::vector<double> none;
  auto stationsOf = [&](const w3Rd* r) -> const std::vector<double>& {
    auto it = entries.find(r);
    return it == entries.end() ? none : it->second;
  };
  for (auto& rp : rds) {
    w3Rd& rd = *rp;
    if (!rd.paint || !(rd.w >= 4.5)) continue;
    const auto& js = stationsOf(&rd);
    auto near = [&js](double x) {
      for (double s : js)
        if (std::fabs(x - s) < 90) return true;
      return false;
    };
    auto state = [&](double s) { return rd.town || rd.hasWalk(*this, s); };
    for (auto [a0, a1] : w3LineSpans(rd)) {
      // Cuts each span into runs that are all urban or all not, testing the state at multiples of
      // 10 m. From 3 with a change seen at 30, the first piece is 3 to 30 and the next starts at
      // 30. The floor plus one always moves b past the previous multiple.
      for (double a = a0; a < a1;) {
        bool urban = state(a);
        double b = a;
        for (;;) {
          b = std::min(a1, (std::floor(b / 10) + 1) * 10);
          if (b >= a1 || state(b) != urban) break;
        }
        w3LaneLines(*this, rd, urban, near, 6, centre, a, b);
        a = b;
      }
    }
  }
  for (auto& j : jn)
    for (auto& ap : j->arms) {
      const w3Arm& arm = *ap;
      if (!arm.rd || !arm.rd->paint) continue;
      if (arm.barAt > 0) {
        auto [o0, o1] = w3BarSpan(arm);
        w3PaintQuad(*this, *arm.rd, 6, arm.sJ + arm.dir * (arm.barAt - 0.23), arm.sJ + arm.dir * (arm.barAt + 0.23), o0,
                    o1);
      }
      if (arm.cross > 0)
        w3Crosswalk(*this, *arm.rd, arm.cross, arm.sJ + arm.dir * arm.cwAt, arm.sJ + arm.dir * (arm.cwAt + 3));
    }
  w3TurnArrows(*this);
  for (auto& c : t->Cross) {
    wl2P p{c.U * mpu, c.V * mpu};
    w3Rd* best = nullptr;
    w3ProjAt at;
    // A mapped crossing snaps to the nearest painted road closer than 8 m, leaving out roads with
    // brid set.
    for (size_t k : roadGrid.near(p, 8)) {  // ascending road order, so the first of equals still wins
      auto& rp = rds[k];
      if (!rp->paint || rp->l.brid) continue;
      auto q = rp->project(p);
      if (q.dist < 8 && (!best || q.dist < at.dist)) best = rp.get(), at = q;
    }
    if (!best || at.s < 2 || at.s > best->length - 2) continue;
    bool nearJ = false;
    // Crossings closer than 24 m to a junction are dropped. With a junction at station 100, one at
    // 120 goes and one at 130 is painted from 128.5 to 131.5.
    for (double s : stationsOf(best))
      if (std::fabs(s - at.s) < 24) nearJ = true;
    if (nearJ) continue;
    w3Crosswalk(*this, *best, 1, at.s - 1.5, at.s + 1.5);
  }
}

}  // namespace ov::tile
