/*
 * Puts a pair of street-name blades at each junction where two different names meet. A first pass
 * over the junctions collects the names, then all blades are drawn and the atlas height is fixed,
 * and only then are signs built, because their texture coordinates depend on that height. Each
 * sign tries the signal arms first, then the first signal pole, then a post of its own on a free
 * corner. Signs already placed are remembered so that close junctions with the same pair share
 * one.
 */
#include "world/tile/streets/markings/street_names.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/signs.h"
#include "world/tile/streets/blades.h"
#include "world/tile/streets/furniture/signal_arm.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {

// Column 2036 of 2048. Together with v at pixel row 32 it lands in atlas row 0 beyond its last
// possible blade, where the sheet is still grey.
constexpr float kNamePostU = 0.994140625f;

// A grey box (the atlas's corner colour) for posts, brackets and hangers.
void greyBox(wsMesh& m, float v, double cx, double cy, double cz, double hx, double hy, double hz, double yaw) {
  // The mesh is shared with the blades, so only the vertices added from here on are recoloured.
  const size_t from = m.UV.size();
  wl2Box(m, cx, cy, cz, hx, hy, hz, yaw, 1);
  for (size_t i = from; i < m.UV.size(); i++) m.UV[i] = {kNamePostU, v};
}

// A sign already built, kept for the twin test in streetNames.
struct Placed {
  wl2P p;
  std::string a, b;
};

// A free corner for a post of its own between the arms of roads A and B.
std::pair<bool, wl2P> bladeSpot(w3St& st, const w3Jn& j, w3Rd* A, w3Rd* B) {
  struct Cand {
    wl2P p;
    bool walk;
  };
  std::vector<Cand> cands;
  for (auto& a : j.arms) {
    if (a->rd != A) continue;
    for (auto& b : j.arms) {
      if (b->rd != B) continue;
      // Arms within about 26 degrees of each other leave no usable corner between them.
      if (a->d[0] * b->d[0] + a->d[1] * b->d[1] > 0.9) continue;
      const bool walk = A->hasWalk(st, a->sJ) || B->hasWalk(st, b->sJ);
      const double c = walk ? 1.1 : 1.6;
      // Each road's clearance is measured along the other's arm. With A->hw = 4, B->hw = 5 and a
      // walk, right-angled arms put the post 6.1 m along a and 5.1 m along b, which is 1.1 m
      // outside both roads.
      cands.push_back({{j.p[0] + (B->hw + c) * a->d[0] + (A->hw + c) * b->d[0],
                        j.p[1] + (B->hw + c) * a->d[1] + (A->hw + c) * b->d[1]},
                       walk});
    }
  }
  // Corners with a walk come first; the stable sort keeps the arm order among the rest.
  std::stable_sort(cands.begin(), cands.end(), [](const Cand& x, const Cand& y) { return x.walk && !y.walk; });
  for (auto& c : cands) {
    // The spot may come back shifted, so every later test uses q, and a shift of more than 6 m
    // counts as having lost the corner.
    const auto off = st.offRoadsOK(0.75, c.p);
    const wl2P q = off.second;
    if (!off.first || std::hypot(q[0] - c.p[0], q[1] - c.p[1]) > 6) continue;
    if (q[0] < 2 || q[1] < 2 || q[0] > st.size - 2 || q[1] > st.size - 2) continue;
    if (!st.lampFree(1.4, q) || st.underDeck(4, q)) continue;
    if (st.bldNear([&](const w3Bl& b) { return w3PolyDist(b.poly, q) < 0.6; }, 1.5, q)) continue;
    return {true, q};
  }
  return {false, {0, 0}};
}

}  // namespace

// Returns either nothing or exactly two entries, which lets streetNames read ns[0] and ns[1] after
// testing for empty.
std::vector<w3NameAt> w3JnNames(const w3St& st, const w3Jn& j) {
  if (j.ents.size() < 2 || w3PassThrough(j) || !st.t) return {};
  std::vector<w3NameAt> list;
  for (auto& e : j.ents) {
    w3Rd* rd = e.rd;
    if (!rd || rd->l.brid || rd->l.layer != 0) continue;
    if (rd->i < 0 || size_t(rd->i) >= st.t->Roads.size()) continue;
    std::string text = w3BladeName(st.t->Roads[size_t(rd->i)].Name);
    if (text.empty()) continue;
    // Names are compared as printed, so "Main Street" and "Main St" count as one. The road of
    // higher rank stands for the name, and the first one on a tie.
    auto it = std::find_if(list.begin(), list.end(), [&](const w3NameAt& n) { return n.name == text; });
    if (it == list.end()) list.push_back({text, rd});
    else if (rd->rank > it->rd->rank) it->rd = rd;
  }
  if (list.size() < 2) return {};
  std::stable_sort(list.begin(), list.end(), [](const w3NameAt& a, const w3NameAt& b) { return a.rd->rank > b.rd->rank; });
  list.resize(2);
  return list;
}

double w3JnStation(const w3Jn& j, const w3Rd& rd) {
  for (auto& e : j.ents)
    if (e.rd == &rd) return e.s;
  return rd.project(j.p).s;
}

// Marks the root, each head and the tip as blocked, then sweeps outwards and takes the first gap
// that fits. The blade sits at the inner end of that gap, not in its middle: with a head at 1,
// reach 6 and L = 1, the gap runs from 1.42 to 5.88 and the centre is 1.97.
std::pair<bool, double> w3ArmGap(const std::vector<double>& heads, double reach, double L) {
  std::vector<std::array<double, 2>> spans{{-1e9, 0.45}};
  for (double e : heads) spans.push_back({e - 0.42, e + 0.42});
  spans.push_back({reach - 0.12, 1e9});
  std::stable_sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
  double end = spans[0][1];
  for (size_t i = 1; i < spans.size(); i++) {
    if (spans[i][0] - end >= L + 0.1) return {true, end + 0.05 + L / 2};
    // Blocked spans can overlap, and a head close to the root may end before 0.45, so the end must
    // never move back.
    end = std::max(end, spans[i][1]);
  }
  return {false, 0};
}

std::pair<bool, double> w3SigArm::gap(double L) const { return w3ArmGap(heads, reach, L); }

// Adds nothing to the mesh when it returns false, so streetNames can fall back to a pole or post.
bool w3ArmSigns(w3St& st, wsMesh& m, const w3Blades& at, const w3Jn& j, const std::string& a, const std::string& b,
                std::array<int, 4> boxA, std::array<int, 4> boxB) {
  auto arms = st.sigArm.find(st.jnIndex(&j));
  if (arms == st.sigArm.end() || !st.t) return false;
  const float vGrey = 32.0f / float(at.h), H = float(at.h);
  int64_t hung = 0;
  for (const auto& ap : arms->second) {
    if (!ap || !ap->rd || !ap->y || !ap->r) continue;
    const w3SigArm& arm = *ap;
    if (arm.rd->i < 0 || size_t(arm.rd->i) >= st.t->Roads.size()) continue;
    // Drivers under the arm of one street read the name of the cross street.
    const std::string name = w3BladeName(st.t->Roads[size_t(arm.rd->i)].Name);
    std::array<int, 4> box;
    if (name == a) box = boxB;
    else if (name == b) box = boxA;
    else continue;
    double tall = 0, L = 0, s = 0;
    // Tries the tall blade first and the small one only when that does not fit. A box 200 wide
    // needs a gap of 1.54 m at 0.45 tall, but 1.06 m at 0.3.
    for (double h : {0.45, 0.3}) {
      const double len = h * double(box[2] - box[0] - 2) / 62;
      // Inside this loop at is the distance along the arm and hides the atlas parameter.
      auto [found, at] = arm.gap(len);
      if (found) {
        tall = h, L = len, s = at;
        break;
      }
    }
    if (tall == 0) continue;
    const double g = arm.r(s) + 0.06;
    signPlate(m, m, true, arm.px + arm.out[0] * s + arm.face[0] * g, arm.y(s) - 0.04,
              arm.pz + arm.out[1] * s + arm.face[1] * g, arm.face[0], arm.face[1], L, tall,
              (float(box[0]) + 1.5f) / 2048.0f, (float(box[1]) + 1.5f) / H, (float(box[2]) - 1.5f) / 2048.0f,
              (float(box[3]) - 1.5f) / H);
    // Two brackets, each 0.3 L from the blade's centre, run from the arm's axis to the plate and
    // go 2 cm past both.
    for (double v : {s - 0.3 * L, s + 0.3 * L})
      greyBox(m, vGrey, arm.px + arm.out[0] * v + arm.face[0] * g / 2, arm.y(v), arm.pz + arm.out[1] * v + arm.face[1] * g / 2,
              g / 2 + 0.02, 0.025, 0.025, std::atan2(arm.face[1], arm.face[0]));
    hung++;
  }
  if (hung == 0) return false;
  st.count("arm name signs", hung);
  return true;
}

int w3BladeAtlasH(const w3Blades& at) {
  // A row that is open but still empty does not count, except row 0, which holds the grey for the
  // posts. Row 2 with x = 10 makes three rows, 192 pixels, so the height is 256.
  const int k = at.row + ((at.x > 0 || at.row == 0) ? 1 : 0);
  for (int h : {64, 128, 256, 512, 1024})
    if (h >= 64 * k) return h;
  return 1024;
}

void w3St::streetNames() {
  w3Blades at = newW3Blades();
  std::vector<std::pair<const w3Jn*, std::vector<w3NameAt>>> pairs;
  // A set gives each name one slot and fills the atlas in sorted order, whatever the order of the
  // junctions.
  std::set<std::string> names;
  for (auto& j : jn) {
    auto ns = w3JnNames(*this, *j);
    if (ns.empty()) continue;
    names.insert(ns[0].name);
    names.insert(ns[1].name);
    pairs.emplace_back(j.get(), std::move(ns));
  }
  std::array<int, 4> box;
  // The result is ignored here; a name that got no slot is missing from at.slots, and its
  // junctions are skipped below.
  for (auto& n : names) at.slot(n, box);
  at.h = w3BladeAtlasH(at);
  const float vGrey = 32.0f / float(at.h);
  std::vector<Placed> placed;
  std::shared_ptr<wsMesh> m;
  for (auto& [j, ns] : pairs) {
    const std::string &A = ns[0].name, &B = ns[1].name;
    bool twin = false;
    for (auto& p : placed)
      if (std::hypot(p.p[0] - j->p[0], p.p[1] - j->p[1]) < 30 && ((p.a == A && p.b == B) || (p.a == B && p.b == A)))
        twin = true;
    if (twin) continue;
    auto ia = at.slots.find(A), ib = at.slots.find(B);
    if (ia == at.slots.end() || ib == at.slots.end()) continue;
    const std::array<int, 4> boxA = ia->second, boxB = ib->second;
    const wl2P dA = ns[0].rd->dir(w3JnStation(*j, *ns[0].rd)), dB = ns[1].rd->dir(w3JnStation(*j, *ns[1].rd));
    if (!m) m = get("streetNames3", "names3_atlas.dds", "0.3 1 0", false, true, 1200);
    bool ok = w3ArmSigns(*this, *m, at, *j, A, B, boxA, boxB);
    auto poles = sigAt.find(jnIndex(j));
    if (!ok && poles != sigAt.end() && !poles->second.empty()) {
      const auto& pole = poles->second.front();
      for (int k = 0; k < 2; k++) {
        wl2P w = k == 0 ? dA : dB;
        // Turns the street direction so that the blade reaches from the pole towards the junction.
        // For a pole at (122, 122) and a junction at (128, 128), (-1, 0) becomes (1, 0).
        if ((j->p[0] - pole[0]) * w[0] + (j->p[1] - pole[1]) * w[1] < 0) w = {-w[0], -w[1]};
        const auto& bx = k == 0 ? boxA : boxB;
        // The second blade hangs 0.26 m lower, which leaves 6 cm between plates 0.2 m tall.
        const double L = double(bx[2] - bx[0] - 2) * 0.2 / 62, Y = pole[2] + 4.45 - 0.26 * k;
        blade(*m, at, pole[0] + w[0] * (L / 2 + 0.2), Y, pole[1] + w[1] * (L / 2 + 0.2), bx, w[0], w[1]);
        greyBox(*m, vGrey, pole[0] + w[0] * 0.12, Y, pole[1] + w[1] * 0.12, 0.12, 0.03, 0.02, std::atan2(w[1], w[0]));
      }
      ok = true;
    }
    if (!ok) {
      auto [found, q] = bladeSpot(*this, *j, ns[0].rd, ns[1].rd);
      if (!found || !holds(q)) continue;  // past the square: the neighbour's sign
      const double base = std::max(g->at(q[0], q[1]), j->y + 0.12);
      // The post runs from 0.3 m below base to 3 m above it. The blades cover 2.72 to 2.92 and
      // 2.48 to 2.68, so they clear each other and stay under the top.
      greyBox(*m, vGrey, q[0], base + 1.35, q[1], 0.03, 1.65, 0.03, 0);
      blade(*m, at, q[0], base + 2.82, q[1], boxA, dA[0], dA[1]);
      blade(*m, at, q[0], base + 2.58, q[1], boxB, dB[0], dB[1]);
      lamps.push_back(q);
    }
    placed.push_back({j->p, A, B});
    count("street name signs");
  }
  // Stored last, once at.h is set, and only when some junction asked for the mesh.
  if (m && !at.slots.empty() && out) out->texs["names3_atlas"] = at.picture();
}

}  // namespace ov::tile
