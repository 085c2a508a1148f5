/*
 * Checks prop lines in the tile's extra XML against the finished street model. A prop's footprint
 * is tested as a row of circles against roads, fills and aisles; one that touches them is shifted
 * to the nearby point the street state offers, or dropped if that point does not suit either. The
 * pass needs out.st3, which the street pass sets at its very end, and does nothing without it.
 * Kept lines stay in their order, and moves and drops are tallied in the street counters.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "base/regex.h"
#include "base/text.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/cleanup.h"
#include "world/tile/streets/stages.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/water/model.h"
namespace ov::tile {
namespace {

OV_RE(spotLineRE, R"(^\s*<(bp|pot|billboard)\s)")
OV_RE(spotAttrRE, R"re(( (k|x|y|z|ry|r|yaw)="([^"]*)"))re")

struct SpFoot {
  double hl, hd;
};

SpFoot spFootOf(const std::string& k) {
  static const std::map<std::string, SpFoot> feet{
      {"bench", {0.95, 0.35}}, {"table", {0.9, 0.8}},    {"cafe", {0.8, 0.8}},      {"umbrella", {1.2, 1.2}},
      {"trash", {0.3, 0.3}},   {"mailbox", {0.25, 0.25}}, {"cart", {0.35, 0.35}},    {"dumpster", {1.0, 0.6}},
      {"stopper", {0.9, 0.12}}, {"bollard", {0.2, 0.2}}, {"buoy", {0.3, 0.3}},      {"barrel", {0.35, 0.35}},
      {"pallet", {0.6, 0.5}},  {"boxes", {0.4, 0.4}},    {"vending", {0.5, 0.45}},  {"office", {3.0, 1.25}},
      {"shed", {1.2, 1.0}},    {"ac", {0.6, 0.4}},       {"cone", {0.2, 0.2}},      {"planter", {0.4, 0.4}},
      {"grave", {0.4, 0.15}},  {"play", {1.5, 1.5}},
  };
  auto it = feet.find(k);
  return it == feet.end() ? SpFoot{0.5, 0.5} : it->second;
}
}  // namespace

bool w3InAisle(const w3St& st, double r, double x, double z) {
  const wl2P p{x, z};
  for (const auto& a : st.aisles) {
    const std::vector<wl2P> q(a.q.begin(), a.q.end());
    if (!w3Inside(q, x, z) && !(w3PolyDist(q, p) < r)) continue;
    if (!a.lot.empty() && !w3Inside(a.lot, x, z) && w3PolyDist(a.lot, p) >= r) continue;
    return true;
  }
  return false;
}

// Circles sit along the longer side, a little slimmer than the shorter one. A bench of 0.95 by
// 0.35 gives r 0.3 and n = ceil(0.6 / 0.35) = 2, so five circles at offsets -0.6 to 0.6 in steps
// of 0.3.
bool w3FootClear(const w3St& st, double hl, double hd, double x, double z, double sn, double cs) {
  const double lo = std::max(hl, hd), sh = std::min(hl, hd);
  const wl2P axis = hd > hl ? wl2P{sn, cs} : wl2P{cs, -sn};
  const double r = std::max(0.05, sh - 0.05);
  const int64_t n = -w3FloorI(-(lo - sh) / std::max(sh, 0.2));
  for (int64_t i = -n; i <= n; i++) {
    // A square footprint has n 0 and one centre circle; the test avoids 0 / 0.
    const double o = n < 1 ? 0 : double(i) * (lo - sh) / double(n);
    const wl2P c{x + o * axis[0], z + o * axis[1]};
    if (st.onRoad(r, c).rd || st.inFill(r, c) || w3InAisle(st, r, c[0], c[1])) return false;
  }
  return true;
}

void wl3SpotsOffRoads(wl2Out& out, const wl3Water* water) {
  if (!out.st3) return;
  const w3St& st = *out.st3;
  auto count = [&](const std::string& what) {
    if (st.n) (*st.n)[what]++;
  };
  std::vector<std::string> kept;
  kept.reserve(out.xmlMore.size());
  for (auto& line : out.xmlMore) {
    std::string el;
    if (!RE2::PartialMatch(line, spotLineRE(), &el)) {
      kept.push_back(std::move(line));
      continue;
    }
    std::map<std::string, std::pair<std::string, std::string>> attrs;  // name → (value, text found)
    // A view into line, so line must not change until the attributes are copied out. A repeated
    // attribute keeps its last value.
    re2::StringPiece rest(line);
    std::string whole, name, value;
    while (RE2::FindAndConsume(&rest, spotAttrRE(), &whole, &name, &value)) attrs[name] = {value, whole};
    double x = 0, y = 0, z = 0;
    auto num = [&](const char* k, double& v) { return attrs.count(k) && parseDouble(attrs[k].first, v); };
    // Without three readable coordinates the line passes through untouched.
    if (!num("x", x) || !num("y", y) || !num("z", z)) {
      kept.push_back(std::move(line));
      continue;
    }
    const std::string k = attrs.count("k") ? attrs["k"].first : "";
    SpFoot f{0.5, 0.5};
    double yaw = 0;
    if (el == "bp") {
      f = spFootOf(k);
      if (!num("ry", yaw)) yaw = 0;
    } else if (el == "pot") {
      f = {0.4, 0.4};
    }
    const double sn = std::sin(yaw), cs = std::cos(yaw);
    if (w3FootClear(st, f.hl, f.hd, x, z, sn, cs)) {
      kept.push_back(std::move(line));
      continue;
    }
    const double r = std::max(f.hl, f.hd);
    const auto off = st.offRoadsOK(r, {x, z});
    const bool ok = off.first;
    const wl2P q = off.second;
    // The new place must be at most 2.5 m away, clear for the turned footprint, over 0.5 m inside
    // the tile, off water, and not in or within 0.7 r of a building.
    const bool stands =
        ok && std::hypot(q[0] - x, q[1] - z) <= 2.5 && w3FootClear(st, f.hl, f.hd, q[0], q[1], sn, cs) &&
        q[0] > 0.5 && q[0] < st.size - 0.5 && q[1] > 0.5 && q[1] < st.size - 0.5 &&
        !st.bldNear([&](const w3Bl& b) { return w3Inside(b.poly, q[0], q[1]) || w3PolyDist(b.poly, q) < 0.7 * r; },
                    1 + r, q) &&
        !(water && water->at(q[0], q[1]).first);
    const std::string tag = el + " " + k + ")";
    if (!stands) {
      count("spots off the roads: left out (" + tag);
      continue;
    }
    // Keeps the height above ground: y 2.5 over ground at 2 becomes 3.5 where the ground is 3.
    const double ny = st.g ? st.g->at(q[0], q[1]) + y - st.g->at(x, z) : y;
    const std::pair<const char*, double> moved[] = {{"x", q[0]}, {"y", ny}, {"z", q[1]}};
    for (const auto& [a, v] : moved) {
      const std::string& old = attrs[a].second;
      const size_t at = line.find(old);
      if (at != std::string::npos) line.replace(at, old.size(), std::string(" ") + a + "=\"" + formatFixed(v, 2) + "\"");
    }
    count("spots off the roads: moved (" + tag);
    kept.push_back(std::move(line));
  }
  // Kept lines were moved out of xmlMore, so the old list must be replaced as a whole.
  out.xmlMore = std::move(kept);
}

}  // namespace ov::tile
