// The minimap layer: outlines of the tile's water, greens and buildings.
#include "world/tile/finish/minimap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "world/tile/finish/build_passes.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/image_kit.h"

namespace ov::tile {
namespace minimap_impl {

// The modulo joins the last point back to the first, so an open ring and one that repeats its
// first point give the same area: the repeated point only adds a zero term. fabs makes the winding
// direction irrelevant. A 10 × 10 square sums to 200 and returns 100.
double shoelace(const wtPts& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& a = p[i];
    const auto& b = p[(i + 1) % p.size()];
    s += a[0] * b[1] - a[1] * b[0];
  }
  return std::fabs(s) / 2;
}

wtPts scaled(const wtPts& pts, double k) {
  wtPts out = pts;
  for (auto& p : out) p[0] *= k, p[1] *= k;
  return out;
}

bool finite(const wtPts& pts) {
  return std::all_of(pts.begin(), pts.end(), [](const wtPt& p) { return std::isfinite(p[0]) && std::isfinite(p[1]); });
}

}  // namespace minimap_impl

wtPts lxSimplify(const wtPts& pts, double tol) {
  if (pts.size() < 4) return pts;
  std::vector<char> keep(pts.size(), 0);
  // The two ends are anchors. Each span on the stack lies between two kept points, and only points
  // strictly inside it are measured.
  keep.front() = keep.back() = 1;
  // An explicit stack: a line of a million points must not exhaust the call stack.
  std::vector<std::pair<size_t, size_t>> spans{{0, pts.size() - 1}};
  while (!spans.empty()) {
    auto [i, j] = spans.back();
    spans.pop_back();
    double best = 0;
    size_t k = 0;
    for (size_t m = i + 1; m < j; ++m) {
      double d = wg3SegDist(pts[m][0], pts[m][1], pts[i][0], pts[i][1], pts[j][0], pts[j][1]);
      // The strict comparison gives ties to the first point. k stays 0 when no inner point is off
      // the span, which can't be mistaken for an index because m starts at 1 or higher.
      if (d > best) best = d, k = m;
    }
    if (k != 0 && best > tol) {
      keep[k] = 1;
      spans.push_back({k, j});
      spans.push_back({i, k});
    }
  }
  wtPts out;
  // The order in which spans were worked off doesn't matter, since the marks are read back by
  // index.
  for (size_t m = 0; m < pts.size(); ++m)
    if (keep[m]) out.push_back(pts[m]);
  return out;
}

std::string lxMiniPoly(const wtPts& in, bool closed, double scale, double tol, double minArea) {
  using namespace minimap_impl;
  if (in.size() <= 1) return {};
  wtPts pts = scaled(in, scale);
  // Tested after scaling, so a product that overflows to infinity is caught too, before area and
  // rounding use it.
  if (!finite(pts)) return {};  // a hostile coordinate has no place on the map
  if (closed) {
    if (pts.size() < 3 || shoelace(pts) < minArea) return {};
    // The closing edge has to be there for the simplification to measure against it. The repeated
    // point is left out again when n is set below.
    if (pts.back() != pts.front()) pts.push_back(pts.front());
  }
  pts = lxSimplify(pts, tol);
  std::string out;
  size_t written = 0;
  int64_t lx = 0, lz = 0;
  size_t n = closed ? pts.size() - 1 : pts.size();
  for (size_t i = 0; i < n; ++i) {
    int64_t x = w3RoundI(pts[i][0]), z = w3RoundI(pts[i][1]);
    // Only neighbours that round to the same metre are merged. The test on written keeps a first
    // point at 0,0, which would otherwise equal the initial lx and lz.
    if (written > 0 && x == lx && z == lz) continue;
    if (written > 0) out += ' ';
    out += std::to_string(x) + "," + std::to_string(z);
    lx = x, lz = z;
    ++written;
  }
  // A ring needs three written points and a line two.
  if (written <= (closed ? 2u : 1u)) return {};
  return out;
}

std::vector<std::string> lxMiniLines(const std::string& elem, const std::string& kind,
                                     const std::vector<std::string>& outlines) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < outlines.size(); i += 120) {
    std::string p;
    for (size_t k = i; k < std::min(outlines.size(), i + 120); ++k) {
      if (k > i) p += '|';
      p += outlines[k];
    }
    // Nothing is put between elem and kind, so a kind that is meant as an attribute must bring its
    // own leading space.
    lines.push_back("  <" + elem + kind + " p=\"" + p + "\"/>");
  }
  return lines;
}

void wl3MiniMap(wtTileIn& t, wl2Out& out, double mpu) {
  using namespace minimap_impl;
  if (t.V < 2) return;
  std::vector<std::string> water, rivers, green, blds;
  auto add = [](std::vector<std::string>& to, std::string s) {
    if (!s.empty()) to.push_back(std::move(s));
  };
  // Points are scaled by mpu first, so the tolerance of 1.5 is in metres and the minimum of 40 in
  // square metres.
  for (auto& w : t.Water) add(water, lxMiniPoly(w.Pts, true, mpu, 1.5, 40));
  for (const auto* list : {&t.WaterL, &t.Sea})
    for (auto& r : *list) {
      if (r.Line == 1) {
        auto p = lxMiniPoly(r.Pts, false, mpu, 1.5, 0);
        if (p.empty()) continue;
        char w[64];
        // A NaN width would pass through clamp and be printed, so it is replaced by 2 first. 0.5
        // becomes 2 and 75 becomes 60.
        std::snprintf(w, sizeof w, "%.0f", std::isnan(r.W) ? 2.0 : std::clamp(r.W, 2.0, 60.0));
        rivers.push_back("  <mr w=\"" + std::string(w) + "\" p=\"" + p + "\"/>");
      } else {
        add(water, lxMiniPoly(r.Pts, true, mpu, 1.5, 40));
      }
    }
  for (auto& g : t.Green)
    if (g.K != "flowerbed" && g.K != "construction" && g.K != "farmstand") add(green, lxMiniPoly(g.Pts, true, mpu, 1.5, 80));
  if (t.LX)
    for (auto& g : t.LX->Golf)
      if (g.K == "course") add(green, lxMiniPoly(g.P, true, mpu, 2, 200));
  struct Footprint {
    std::string text;
    double area;
  };
  std::vector<Footprint> fp;
  // The area comes from the full outline, before simplification, and is kept for the ranking
  // below. The negated comparison also turns away a NaN area.
  auto addBld = [&](const wtPts& p) {
    if (p.size() <= 2) return;
    double area = shoelace(scaled(p, mpu));
    if (!(area >= 30)) return;
    auto s = lxMiniPoly(p, true, mpu, 0.8, 30);
    if (!s.empty()) fp.push_back({std::move(s), area});
  };
  for (auto& b : t.Bld) addBld(b.Pts);
  for (auto& b : lx3MapBuildings(t)) addBld(b.Pts);
  // Input order survives up to 2500 footprints. Beyond that the largest stay, and the stable sort
  // lets the earlier of two equal areas win the last place.
  if (fp.size() > 2500) {
    std::stable_sort(fp.begin(), fp.end(), [](const Footprint& a, const Footprint& b) { return a.area > b.area; });
    fp.resize(2500);
  }
  for (auto& f : fp) blds.push_back(std::move(f.text));
  // Lines are appended behind what xmlMore already holds, in the order water, rivers, greens,
  // buildings.
  auto& more = out.xmlMore;
  for (auto& l : lxMiniLines("mw", "", water)) more.push_back(l);
  more.insert(more.end(), rivers.begin(), rivers.end());
  for (auto& l : lxMiniLines("mg", "", green)) more.push_back(l);
  for (auto& l : lxMiniLines("mb", "", blds)) more.push_back(l);
}

}  // namespace ov::tile
