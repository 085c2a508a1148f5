/*
 * Makes the barriers that line motorways and adds them to a copy of the tile. Each carriageway of
 * the plan is walked in 2 m stations for median barriers, guard rails on embankments and sound
 * walls by houses; rails on the approaches to bridges follow. Whatever runs close to a barrier
 * already in the tile is then cut away. Geometry is worked out in metres, and records go back to
 * tile units by dividing by mpu. Carriageways are handled in parallel, but each fills its own slot
 * and the slots are joined in order, so the result doesn't depend on the workers' timing.
 */
#include "world/tile/streets/markings/motorway_barriers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/seg_dist.h"
namespace ov::tile {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Decides which buildings can call for a sound wall or make a median count as built-up; a kind not
// listed here has no say in either.
bool residential(const std::string& k) {
  static const std::set<std::string> kinds{"house", "detached", "residential", "semidetached_house", "bungalow",
                                           "apartments"};
  return kinds.count(k) > 0;
}

// Points along a line at s = a, a + 2, … below b and a last one at b.
template <class Off>
std::vector<hw3P> along(double a, double b, const Off& off) {
  std::vector<hw3P> pts;
  // Stopping strictly below b keeps the end from being added twice: 0 to 4 gives 0, 2, 4 and 0 to
  // 5 gives 0, 2, 4, 5. If a equals b, a single point comes out.
  for (double s = a; s < b; s += 2) pts.push_back(off(s));
  pts.push_back(off(b));
  return pts;
}

wl3BarIn record(const std::string& k, const std::vector<hw3P>& pts, double mpu, double h = 0) {
  wl3BarIn r;
  r.K = k, r.H = h, r.hw = true;
  for (auto& p : pts) r.Pts.push_back({p[0] / mpu, p[1] / mpu});
  return r;
}

// The carriageways of a plan with the boxes of their points, to ask whether a point lies
// within a carriageway's half width plus a margin of any carriageway but one. A point off
// a box by more than that distance plus a metre is farther from every segment of the line
// than rounding could bring it, so that line is passed over without measuring.
struct hw3Near {
  // Held by reference, so the plan must outlive this object; box[k] belongs to plan.lns[k].
  const hw3Plan& plan;
  std::vector<std::array<double, 4>> box;  // x min, z min, x max, z max
  explicit hw3Near(const hw3Plan& pl) : plan(pl) {
    for (auto& o : plan.lns) {
      std::array<double, 4> b{kInf, kInf, -kInf, -kInf};
      for (auto& q : o->p) b = {std::min(b[0], q[0]), std::min(b[1], q[1]), std::max(b[2], q[0]), std::max(b[3], q[1])};
      box.push_back(b);
    }
  }
  // Distance of a point from any carriageway but ln, less that carriageway's half width plus margin.
  bool other(const hw3Ln& ln, hw3P p, double margin) const {
    for (size_t k = 0; k < plan.lns.size(); ++k) {
      const hw3Ln& o = *plan.lns[k];
      // Compared by address, so ln must be the plan's own element; a copy would find itself as a
      // neighbour.
      if (&o == &ln) continue;
      const double r = o.hw + margin + 1;
      const auto& b = box[k];
      if (p[0] < b[0] - r || p[1] < b[1] - r || p[0] > b[2] + r || p[1] > b[3] + r) continue;
      if (o.proj(p[0], p[1]).dist < o.hw + margin) return true;
    }
    return false;
  }
};

// A road record taken as a line with stations, for the bridge rails.
struct RoadLine {
  std::vector<hw3P> p;
  std::vector<double> s;
  double L = 0;
  hw3P off(double st, double o) const {
    st = std::clamp(st, 0.0, L);
    size_t k = size_t(std::lower_bound(s.begin(), s.end(), st) - s.begin());
    // At station 0 the search lands on index 0, which has no segment before it, so k is raised to
    // 1. This needs a line of at least two points.
    k = std::clamp<size_t>(k, 1, s.size() - 1);
    double d = s[k] - s[k - 1], f = d > 0 ? (st - s[k - 1]) / d : 0;
    hw3P a = p[k - 1], b = p[k];
    double dx = b[0] - a[0], dz = b[1] - a[1], l = std::hypot(dx, dz);
    // Repeated points give a segment without direction; the x axis stands in, so the division
    // below never meets zero.
    if (!(l > 0)) dx = 1, dz = 0, l = 1;
    dx /= l, dz /= l;
    // A positive offset turns from the direction of travel towards (−dz, dx): on a line running
    // along +x it moves the point to +z.
    return {a[0] + (b[0] - a[0]) * f - o * dz, a[1] + (b[1] - a[1]) * f + o * dx};
  }
};

}  // namespace

hw3Homes::hw3Homes(const wtTileIn& t, double mpu) {
  for (auto& b : t.Bld) {
    if (!residential(b.Kind) || b.Pts.size() < 3) continue;
    std::vector<hw3P> ring;
    for (auto& q : b.Pts) ring.push_back({q[0] * mpu, q[1] * mpu});
    rings_.push_back(std::move(ring));
  }
}

// Measures to the walls of the rings, and only for rings whose first corner lies within 60 + limit
// on both axes. The result may exceed limit, and is infinity if no ring qualifies, so callers
// still have to compare it.
double hw3Homes::dist(hw3P p, double limit) const {
  double best = kInf, box = 60 + limit;
  for (auto& r : rings_) {
    if (!(std::fabs(r[0][0] - p[0]) <= box && std::fabs(r[0][1] - p[1]) <= box)) continue;
    for (size_t k = 0; k < r.size(); k++) {
      const hw3P& a = r[k];
      const hw3P& b = r[(k + 1) % r.size()];
      best = std::min(best, bwSegDist(p[0], p[1], a[0], a[1], b[0], b[1]));
    }
  }
  return best;
}

// Measures every ring without the box test of dist, so it costs more but has no range limit;
// infinity means there are no homes.
double hw3Homes::distAll(hw3P p) const {
  double best = kInf;
  for (auto& r : rings_)
    for (size_t k = 0; k < r.size(); k++) {
      const hw3P& a = r[k];
      const hw3P& b = r[(k + 1) % r.size()];
      best = std::min(best, bwSegDist(p[0], p[1], a[0], a[1], b[0], b[1]));
    }
  return best;
}

// Joins ascending stations into runs, pads them, clips them to 0..L and drops short ones. With the
// guard rail values (2, 30, 8, 16), stations 10, 12 and 40 form one run from 2 to 48, as 40 ≤ 12 +
// 32. A lone station at 100 gives 92 to 108 and just stays, while one at 0 gives 0 to 8 and goes.
// Both callers keep twice pad below step + gap, so padded runs can't overlap.
std::vector<std::array<double, 2>> hw3Runs(const std::vector<double>& stations, double step, double gap, double pad,
                                           double minLen, double L) {
  std::vector<std::array<double, 2>> runs;
  for (double s : stations) {
    if (!runs.empty() && s <= runs.back()[1] + step + gap) runs.back()[1] = s;
    else runs.push_back({s, s});
  }
  std::vector<std::array<double, 2>> out;
  for (auto [a, b] : runs) {
    double x = std::max(0.0, a - pad), y = std::min(L, b + pad);
    if (y - x >= minLen) out.push_back({x, y});
  }
  return out;
}

// Works in two passes: the first gathers the ends of the bridges that matter, the second puts
// rails on the ordinary roads that meet one of those ends.
std::vector<wl3BarIn> hw3BridgeRails(const wtTileIn& t, const hw3Plan& plan, double mpu) {
  std::vector<hw3P> ends;
  for (auto& r : t.Roads) {
    if (r.Bridge != 1 || r.Pts.size() < 2) continue;
    bool take = r.Kind == "motorway" || r.Kind == "motorway_link";
    // Bridges of other kinds count when one of their points lies over a carriageway that isn't on
    // a bridge itself.
    for (size_t k = 0; !take && k < r.Pts.size(); k++)
      for (auto& ln : plan.lns)
        if (!ln->brid && ln->proj(r.Pts[k][0] * mpu, r.Pts[k][1] * mpu).dist < ln->hw) {
          take = true;
          break;
        }
    if (!take) continue;
    ends.push_back({r.Pts.front()[0] * mpu, r.Pts.front()[1] * mpu});
    ends.push_back({r.Pts.back()[0] * mpu, r.Pts.back()[1] * mpu});
  }
  std::vector<wl3BarIn> out;
  if (ends.empty()) return out;
  for (auto& r : t.Roads) {
    // Written as a negated comparison so that a NaN width is refused along with zero and negative
    // ones.
    if (r.Bridge == 1 || r.Pts.size() < 2 || !(r.Width > 0)) continue;
    RoadLine rl;
    for (auto& q : r.Pts) {
      hw3P p{q[0] * mpu, q[1] * mpu};
      rl.s.push_back(rl.p.empty() ? 0 : rl.s.back() + std::hypot(p[0] - rl.p.back()[0], p[1] - rl.p.back()[1]));
      rl.p.push_back(p);
    }
    rl.L = rl.s.back();
    if (!std::isfinite(rl.L)) continue;
    double hw = r.Width / 2;
    for (auto& e : ends)
      for (int side = 0; side < 2; side++) {
        hw3P q = side ? rl.p.back() : rl.p.front();
        if (!(std::hypot(q[0] - e[0], q[1] - e[1]) <= 1)) continue;
        // Rails cover the 30 m next to the bridge, or the whole road if it is shorter, on both
        // sides and 0.45 m outside the edge.
        double a = side ? std::max(0.0, rl.L - 30) : 0, b = side ? rl.L : std::min(rl.L, 30.0);
        for (double o : {-(hw + 0.45), hw + 0.45})
          out.push_back(record("guard_rail", along(a, b, [&](double s) { return rl.off(s, o); }), mpu));
      }
  }
  return out;
}

// Splits each made line wherever a point comes within 3 m of a mapped one. If the third of six
// points is covered, points 1-2 and 4-6 remain as two records; a point left alone is dropped.
std::vector<wl3BarIn> hw3NotMapped(const std::vector<wl3BarIn>& made, const std::vector<wl3BarIn>& mapped, double mpu) {
  if (mapped.empty()) return made;
  // Records are already in tile units here, so the 3 m are converted too.
  const double lim = 3 / mpu;
  // Each mapped line's box: a point off it by more than lim plus one unit is farther than
  // lim from every segment of the line, so the line is passed over without measuring.
  std::vector<std::array<double, 4>> box;
  for (auto& m : mapped) {
    std::array<double, 4> b{kInf, kInf, -kInf, -kInf};
    for (auto& q : m.Pts) b = {std::min(b[0], q[0]), std::min(b[1], q[1]), std::max(b[2], q[0]), std::max(b[3], q[1])};
    box.push_back(b);
  }
  const double r = lim + 1;
  auto covered = [&](const wtPt& p) {
    for (size_t i = 0; i < mapped.size(); ++i) {
      const auto& m = mapped[i];
      const auto& b = box[i];
      if (p[0] < b[0] - r || p[1] < b[1] - r || p[0] > b[2] + r || p[1] > b[3] + r) continue;
      for (size_t k = 0; k + 1 < m.Pts.size(); k++)
        if (bwSegDist(p[0], p[1], m.Pts[k][0], m.Pts[k][1], m.Pts[k + 1][0], m.Pts[k + 1][1]) < lim) return true;
    }
    return false;
  };
  // Each made record is cut on its own: side by side on the workers, kept in order.
  std::vector<std::vector<wl3BarIn>> cut(made.size());
  m3Par(0, int64_t(made.size()), [&](int64_t i) {
    const wl3BarIn& r = made[size_t(i)];
    wtPts piece;
    auto flush = [&] {
      if (piece.size() >= 2) {
        // Copying the whole record keeps its kind and height; just the points are replaced.
        wl3BarIn c = r;
        c.Pts = piece;
        cut[size_t(i)].push_back(std::move(c));
      }
      piece.clear();
    };
    for (auto& p : r.Pts) {
      if (covered(p)) flush();
      else piece.push_back(p);
    }
    // The last piece has no covered point after it to close it.
    flush();
  });
  std::vector<wl3BarIn> out;
  for (auto& c : cut) out.insert(out.end(), std::make_move_iterator(c.begin()), std::make_move_iterator(c.end()));
  return out;
}

std::vector<wl3BarIn> hw3Barriers(const wtTileIn& t, const wtGround* ground, double mpu) {
  auto plan = hw3PlanOf(&t, mpu);
  if (!plan || !ground) return {};
  hw3Homes homes(t, mpu);
  const auto& lns = plan->lns;
  const hw3Near near(*plan);
  // Each carriageway's records are made on their own, so the carriageways are walked side
  // by side on the workers and their records kept in the carriageways' order.
  std::vector<std::vector<wl3BarIn>> made(lns.size());
  m3Par(0, int64_t(lns.size()), [&](int64_t li) {
    const hw3Ln& ln = *lns[size_t(li)];
    std::vector<wl3BarIn>& out = made[size_t(li)];
    // 1. Median barrier along the carriageway with the lower road index.
    if (ln.kind == "motorway" && ln.oneWay && !ln.brid) {
      std::string kind;
      std::vector<hw3P> mids;
      double first = 0, last = 0;
      auto end = [&] {
        // Closes the open median strip, keeping it only if it has at least three points and spans
        // 20 m or more.
        if (!kind.empty() && mids.size() >= 3 && last - first >= 20) out.push_back(record(kind, mids, mpu));
        kind.clear(), mids.clear();
      };
      for (double s = 0; s <= ln.L; s += 2) {
        auto op = hw3Opposite(lns, ln, s);
        std::string k;
        // Both carriageways of a pair see each other, so the lower index alone builds the barrier;
        // otherwise it would stand twice.
        if (op.found && ln.i < op.other->i) {
          bool built = ln.town || op.other->town || homes.dist(op.mid, 80) < 80;
          // A gap under 8 m gets the concrete kind, as does one up to 25 m in town or with a home
          // within 80 m of the middle. Other gaps up to 25 m get cable, and wider ones nothing.
          if (op.gap < 8 || (built && op.gap <= 25)) k = "hw_jersey";
          else if (op.gap <= 25) k = "hw_cable";
        }
        // An empty kind counts as a change too, so a stretch without a barrier ends the strip
        // instead of being bridged by a straight line.
        if (k != kind) {
          end();
          if (!k.empty()) kind = k, first = s;
        }
        if (!k.empty()) mids.push_back(op.mid), last = s;
      }
      end();
    }
    // 2. Guard rails on embankments.
    if (!ln.brid) {
      bool skipLeft = false;
      if (ln.kind == "motorway" && ln.oneWay) {
        auto op = hw3Opposite(lns, ln, ln.L / 2);
        // The side facing a median of up to 25 m gets no embankment rail; this is judged once, at
        // half the carriageway's length.
        skipLeft = op.found && op.gap <= 25;
      }
      for (double sg : {-1.0, 1.0}) {
        if (sg < 0 && skipLeft) continue;
        std::vector<double> st;
        for (double s = 0; s <= ln.L; s += 2) {
          hw3P P = ln.off(s, sg * (ln.hw + 0.7));
          if (near.other(ln, P, 0.6)) continue;
          hw3P a = ln.off(s, sg * (ln.hw + 4)), b = ln.off(s, sg * (ln.hw + 7));
          // The lower of the ground heights 4 m and 7 m outside the edge decides. With the road at
          // 102 and ground at 101 and 99.5, the drop is 2.5 and the station counts.
          if (ln.yAt(s) - std::min(ground->at(a[0], a[1]), ground->at(b[0], b[1])) >= 2) st.push_back(s);
        }
        for (auto [a, b] : hw3Runs(st, 2, 30, 8, 16, ln.L)) {
          auto pts = along(a, b, [&](double s) { return ln.off(s, sg * (ln.hw + 0.7)); });
          if (pts.size() > 1) out.push_back(record("guard_rail", pts, mpu));
        }
      }
    }
    // 3. Sound walls beside houses.
    if (ln.kind == "motorway" && !ln.brid) {
      // Width of the strips between the outermost lane and the edge; house distances are taken
      // from the edge of the lanes, not of the pavement.
      const double strip = ln.lp.gut + ln.lp.pR + ln.lp.bkR + ln.lp.shR;
      for (double sg : {-1.0, 1.0}) {
        if (sg < 0 && ln.oneWay) continue;
        std::vector<double> st;
        std::map<int64_t, double> wall;
        for (double s = 0; s <= ln.L; s += 2) {
          hw3P Q = ln.off(s, sg * (ln.hw - strip));
          double d = homes.dist(Q, 40);
          if (!(d <= 40)) continue;
          double F = d - strip - 3;
          // The wall stands 3 m short of the house but 1.5 to 5 m outside the edge. With a strip
          // of 3, a house at 10 m gives F = 4 and a wall 4 m out; at 20 m it is held to 5, and at
          // 6 m it is pushed to 1.5.
          double w = F < 5 ? ln.hw + std::max(1.5, F) : ln.hw + 5;
          if (near.other(ln, ln.off(s, sg * w), 6)) continue;
          st.push_back(s);
          wall[int64_t(s / 2)] = w;
        }
        for (auto [a, b] : hw3Runs(st, 2, 40, 20, 50, ln.L)) {
          auto pts = along(a, b, [&](double s) {
            auto it = wall.find(int64_t(s / 2));
            // Stations added by padding or by closing gaps have no entry of their own and take the
            // 5 m default.
            return ln.off(s, sg * (it == wall.end() ? ln.hw + 5 : it->second));
          });
          std::vector<hw3P> piece;
          auto flush = [&] {
            if (piece.size() >= 2) out.push_back(record("hw_sound", piece, mpu, 4.5));
            piece.clear();
          };
          for (auto& p : pts) {
            // Checked again because those added stations never went through the test above; the
            // wall breaks where another carriageway comes near.
            if (near.other(ln, p, 6)) flush();
            else piece.push_back(p);
          }
          flush();
        }
      }
    }
  });
  std::vector<wl3BarIn> all;
  for (auto& m : made) all.insert(all.end(), std::make_move_iterator(m.begin()), std::make_move_iterator(m.end()));
  auto rails = hw3BridgeRails(t, *plan, mpu);
  all.insert(all.end(), rails.begin(), rails.end());
  // Cutting comes last so that bridge rails are held against the mapped barriers as well.
  return hw3NotMapped(all, t.Bar, mpu);
}

// Leaves the input untouched and appends the new records after the mapped ones; with nothing made,
// the copy equals the input.
wtTileIn wl3HwyBarTile(const wtTileIn& t, const wtGround* ground, double mpu) {
  auto made = hw3Barriers(t, ground, mpu);
  if (made.empty()) return t;
  wtTileIn c = t;
  c.Bar.insert(c.Bar.end(), made.begin(), made.end());
  return c;
}

}  // namespace ov::tile
