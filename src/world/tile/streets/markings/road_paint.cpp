/*
 * Turns stretches of a road, given as stations along it and offsets across it, into thin geometry
 * just above its surface, all added to one shared mesh. Strips run through a sorted station list
 * that breaks them where the surface itself bends; lines thin that list again, and rectangles
 * split into columns when the cross-section is not flat. Edge lines, dashes and line spans only
 * decide which stretches get paint. Arrows and words skip the station lists: they are small convex
 * polygons in a local (u, v) frame that w3PaintPoly places on the road. The station search relies
 * on rd.s ascending.
 */
#include "world/tile/streets/markings/road_paint.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/street_sheets.h"
namespace ov::tile {
namespace {

// Arrows and words pass 0.018 instead, so they lie 2 mm above a line they cross.
constexpr double kLift = 0.016;

struct P3 {
  double x, y, z;
};
P3 surfPt(const w3Rd& rd, double s, double o) {
  auto a = rd.surf(s, o);
  return {a.p[0], a.y, a.p[1]};
}
// Distance from p to the segment a–b, not to the endless line: t is clamped to 0…1. L is the
// squared length, and a segment of length zero falls back to the distance to a.
double chordDist(P3 p, P3 a, P3 b) {
  double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  double L = dx * dx + dy * dy + dz * dz;
  double t = L > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / L, 0.0, 1.0) : 0.0;
  double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y, ez = a.z + t * dz - p.z;
  return std::sqrt(ex * ex + ey * ey + ez * ez);
}

}  // namespace

std::shared_ptr<wsMesh> w3PaintMesh(w3St& st) { return st.get("street3p", "street3.dds", "0.3 1 0", false, false, 450); }

// Checks both ends of each road step that touches the stretch, even at one point: the centre must
// lie within 6 mm of the mean of the two edges, and both edges must climb equally to within 6 mm.
// The tests are written as negated <=, so a NaN height counts as not planar.
bool w3Planar(const w3Rd& rd, double s0, double s1) {
  if (rd.s.size() < 2) return true;
  for (size_t k = 0; k + 1 < rd.s.size(); k++) {
    if (!(s0 <= rd.s[k + 1] && s1 >= rd.s[k])) continue;
    for (size_t j : {k, k + 1})
      if (!(std::fabs(rd.yc[j] - (rd.yl[j] + rd.yr[j]) / 2) <= 0.006)) return false;
    if (!(std::fabs((rd.yl[k + 1] - rd.yl[k]) - (rd.yr[k + 1] - rd.yr[k])) <= 0.006)) return false;
  }
  return true;
}

// The split at 0 puts a vertex row on the centre line, where a crowned surface has its ridge; a
// column spanning it would cut through the crown. For -1.5 … 2.5 this gives two columns of 0.75 m
// and three of 0.833 m.
std::vector<std::array<double, 2>> w3PaintCols(double o0, double o1) {
  std::vector<std::array<double, 2>> parts;
  if (o0 < 0 && 0 < o1) parts = {{o0, 0}, {0, o1}};
  else parts = {{o0, o1}};
  std::vector<std::array<double, 2>> cols;
  for (auto [a, b] : parts) {
    // Bands come from the road's own offsets, so a few metres at most; the cap keeps
    // a hostile width from asking for a column per metre of it.
    int64_t n = std::clamp<int64_t>(int64_t(std::ceil(b - a)), 1, 200);
    for (int64_t i = 0; i < n; i++) cols.push_back({a + (b - a) * double(i) / double(n), a + (b - a) * double(i + 1) / double(n)});
  }
  return cols;
}

std::vector<double> w3PaintStations(const w3Rd& rd, const std::vector<double>& offsets, double s0, double s1) {
  std::vector<double> c{s0};
  std::vector<double> us;
  for (double o : offsets) {
    // f is the position across the whole road from 0 to 1, and u the position within its half,
    // which is also how far along a step the edge meets that half's diagonal. With hw 4 and offset
    // 2, f is 0.75 and u 0.5, so a step from 0 to 4 gets a crossing at 2.
    double f = rd.hw > 0 ? std::clamp((o + rd.hw) / (2 * rd.hw), 0.0, 1.0) : 0.5;
    us.push_back(f > 0.5 ? 2 * f - 1 : 2 * f);
  }
  // The first step that can touch the stretch, found by bisection on the ascending stations.
  size_t k0 = size_t(std::lower_bound(rd.s.begin(), rd.s.end(), s0) - rd.s.begin());
  // Steps back one because lower_bound finds the step's end: for stations 0, 2, 4 and s0 = 3 it
  // returns index 2, but the step holding s0 starts at index 1.
  k0 = k0 > 0 ? k0 - 1 : 0;
  auto add = [&](double x) {
    // Keeps candidates clear of both ends, so the 0.01 merge below cannot swallow s1 in favour of
    // a near neighbour.
    if (x > s0 + 0.02 && x < s1 - 0.02) c.push_back(x);
  };
  for (size_t k = k0; k + 1 < rd.s.size(); k++) {
    if (s1 < rd.s[k]) break;
    if (s0 > rd.s[k + 1]) continue;
    add(rd.s[k + 1]);
    for (double u : us) add(rd.s[k] + (rd.s[k + 1] - rd.s[k]) * u);
  }
  c.push_back(s1);
  // Needed because each step adds its end before its crossings, and the crossings follow the order
  // of the offsets.
  std::sort(c.begin(), c.end());
  std::vector<double> out;
  for (double x : c)
    if (out.empty() || x > out.back() + 0.01) out.push_back(x);
  return out;
}

// Each station adds one vertex pair that the next quad reuses, so n stations give n - 1 quads and
// a single station gives none. All vertices share one uv and an upright normal, whatever the
// grade.
void w3PaintStrip(wsMesh& m, const w3Rd& rd, const std::vector<double>& stations, double o0, double o1, double lift,
                  w3UV uv) {
  uint32_t p0 = 0, p1 = 0;
  for (size_t i = 0; i < stations.size(); i++) {
    auto a = rd.surf(stations[i], o0), b = rd.surf(stations[i], o1);
    uint32_t v0 = uint32_t(m.addVert({f32(a.p[0]), f32(a.y + lift), f32(a.p[1])}, {0, 1, 0}, uv));
    uint32_t v1 = uint32_t(m.addVert({f32(b.p[0]), f32(b.y + lift), f32(b.p[1])}, {0, 1, 0}, uv));
    if (i > 0) wsQuadUp(m, p0, p1, v1, v0);
    p0 = v0, p1 = v1;
  }
}

void w3PaintQuad(w3St& st, const w3Rd& rd, int cell, double s0, double s1, double o0, double o1) {
  if (s0 > s1) std::swap(s0, s1);
  if (o0 > o1) std::swap(o0, o1);
  auto m = w3PaintMesh(st);
  w3UV uv = w3sUV(cell, 0.5, 0.5);
  // On a planar stretch one strip broken at the road's stations is enough. Otherwise each column
  // gets its own station list, because its edges cross the diagonals at other places.
  if (w3Planar(rd, s0, s1)) {
    w3PaintStrip(*m, rd, w3PaintStations(rd, {}, s0, s1), o0, o1, kLift, uv);
    return;
  }
  for (auto [c0, c1] : w3PaintCols(o0, o1)) w3PaintStrip(*m, rd, w3PaintStations(rd, {c0, c1}, s0, s1), c0, c1, kLift, uv);
}

// Greedy thinning: K is the last kept candidate, and i is dropped only if the chord from K to the
// next candidate is at most 16 m long and passes within 12 mm of all points between. Testing all
// of them, not just i, keeps small deviations from adding up. Heights are taken on the line's
// centre o.
std::vector<double> w3LineStations(const w3Rd& rd, double s0, double s1, double o, double w) {
  std::vector<double> c = w3PaintStations(rd, {o - w / 2, o + w / 2}, s0, s1);
  if (c.size() <= 2) return c;
  std::vector<P3> pt;
  pt.reserve(c.size());
  for (double s : c) pt.push_back(surfPt(rd, s, o));
  std::vector<double> kept{c[0]};
  size_t K = 0;
  for (size_t i = 1; i + 1 < c.size(); i++) {
    size_t N = i + 1;
    bool drop = c[N] - c[K] <= 16;
    for (size_t j = K + 1; drop && j <= i; j++) drop = chordDist(pt[j], pt[K], pt[N]) <= 0.012;
    if (!drop) kept.push_back(c[i]), K = i;
  }
  kept.push_back(c.back());
  return kept;
}

void w3PaintLine(w3St& st, const w3Rd& rd, int cell, double s0, double s1, double o, double w) {
  // Also drops slivers that w3EdgeLine leaves between two exclusions.
  if (!(s1 - s0 >= 0.3)) return;
  auto m = w3PaintMesh(st);
  w3PaintStrip(*m, rd, w3LineStations(rd, s0, s1, o, w), o - w / 2, o + w / 2, kLift, w3sUV(cell, 0.5, 0.5));
}

void w3EdgeLine(w3St& st, const w3Rd& rd, int side, int cell, double o, double w, double s0, double s1) {
  auto ex = rd.edgeEx[side ? 1 : 0];
  // The sweep below needs ascending starts; ex is a copy, so the road keeps its own order.
  std::stable_sort(ex.begin(), ex.end(), [](const w3Span& a, const w3Span& b) { return a[0] < b[0]; });
  double c = s0;
  for (auto& e : ex) {
    if (e[1] <= c || e[0] >= s1) continue;
    if (e[0] > c) w3PaintLine(st, rd, cell, c, e[0], o, w);
    // max keeps a span nested in an earlier one from pulling the cursor back. Exclusions 20–30 and
    // 25–40 on 0…100 leave 0–20 and 40–100.
    c = std::max(c, e[1]);
  }
  if (s1 > c) w3PaintLine(st, rd, cell, c, s1, o, w);
}

void w3Dashed(w3St& st, const w3Rd& rd, int cell, double o, double w, double s0, double s1) {
  if (!(s1 > s0)) return;
  // Starts at the multiple of 12 at or below s0, so the dash pattern is tied to station 0 and not
  // to where the stretch begins.
  for (double p = double(w3FloorI(s0 / 12)) * 12; p < s1; p += 12) {
    double a = std::max(p, s0), b = std::min(p + 3, s1);
    // A clipped dash of 0.4 m or less is left out: from s0 = 2.7 the first one would be only 0.3 m
    // long. If s0 lies in a gap, b - a is negative and nothing is painted.
    if (b - a > 0.4) w3PaintQuad(st, rd, cell, a, b, o - w / 2, o + w / 2);
  }
}

std::vector<w3Span> w3LineSpans(const w3Rd& rd) {
  auto ex = rd.lineEx;
  for (auto& e : ex) {
    // Stretches an exclusion that nearly reaches a road end out to that end, so no stub under 2.5
    // m is left there.
    if (e[0] < 2.5) e[0] = 0;
    if (e[1] > rd.length - 2.5) e[1] = rd.length;
  }
  std::stable_sort(ex.begin(), ex.end(), [](const w3Span& a, const w3Span& b) { return a[0] < b[0]; });
  // An end whose endOn flag is unset keeps half a metre free of lines.
  double c = rd.endOn[0] ? 0 : 0.5, end = rd.endOn[1] ? rd.length : rd.length - 0.5;
  std::vector<w3Span> out;
  for (auto& e : ex) {
    if (c < e[0]) out.push_back({c, e[0]});
    c = std::max(c, e[1]);
  }
  if (end > c) out.push_back({c, end});
  return out;
}

// Builds a triangle fan around the first vertex, which is why pts must be convex; v - 1 relies on
// the vertices being added in succession. With k = -1 both axes flip, which is a half turn and not
// a mirror image, so letters stay readable.
void w3PaintPoly(w3St& st, const w3Rd& rd, const w3Poly2& pts, double a, double k, double c, double lift) {
  if (pts.size() < 3) return;
  auto m = w3PaintMesh(st);
  w3UV uv = w3sUV(6, 0.5, 0.5);
  uint32_t first = 0;
  for (size_t i = 0; i < pts.size(); i++) {
    auto q = rd.surf(a + pts[i][0] * k, c + pts[i][1] * k);
    uint32_t v = uint32_t(m->addVert({f32(q.p[0]), f32(q.y + lift), f32(q.p[1])}, {0, 1, 0}, uv));
    if (i == 0) first = v;
    if (i >= 2) wsTriUp(*m, first, v - 1, v);
  }
}

std::vector<w3Poly2> w3ArrowShapes(int mask) {
  // A pure turn arrow shifts its shaft 0.35 m away from the turn, so shaft and side head together
  // sit nearer the lane's middle.
  double a = mask == 1 ? 0.35 : mask == 4 ? -0.35 : 0.0;
  bool through = (mask & 2) != 0;
  std::vector<w3Poly2> out;
  double h = 1.25;
  if (through) {
    out.push_back({{2, a - 0.3}, {2.9, a}, {2, a + 0.3}});
    h = 2;
  }
  out.push_back({{0, a - 0.075}, {h, a - 0.075}, {h, a + 0.075}, {0, a + 0.075}});
  // The bend leaves the shaft at its end, or at 0.9 when the shaft runs on to a through head.
  double e = through ? 0.9 : 1.25;
  for (int bit : {1, 4}) {
    if (!(mask & bit)) continue;
    double sg = bit == 1 ? -1 : 1;
    // Six 15° pieces make a quarter ring from radius 0.475 to 0.625, which is as wide as the shaft
    // and meets its edges at angle 0.
    for (int j = 0; j < 6; j++) {
      double t0 = j * M_PI / 12, t1 = (j + 1) * M_PI / 12;
      out.push_back({{e + 0.475 * std::sin(t0), a + sg * (0.55 - 0.475 * std::cos(t0))},
                     {e + 0.475 * std::sin(t1), a + sg * (0.55 - 0.475 * std::cos(t1))},
                     {e + 0.625 * std::sin(t1), a + sg * (0.55 - 0.625 * std::cos(t1))},
                     {e + 0.625 * std::sin(t0), a + sg * (0.55 - 0.625 * std::cos(t0))}});
    }
    double f = a + 0.55 * sg;
    out.push_back({{e + 0.25, f}, {e + 0.55, f + 0.75 * sg}, {e + 0.85, f}});
  }
  return out;
}

void w3TurnArrows(w3St& st) {
  for (auto& j : st.jn) {
    if (!j->major) continue;
    for (auto& ap : j->arms) {
      const w3Arm& arm = *ap;
      const w3Rd* rd = arm.rd;
      if (!arm.approach || !rd || !rd->paint || rd->kind == "service" || rd->l.brid || !rd->lp) continue;
      const w3Lanes& lp = *rd->lp;
      bool fwd = arm.dir < 0;
      const auto& masks = fwd ? lp.turnF : lp.turnB;
      if (!masks) continue;
      // Distance from arm.sJ that the arrow must clear, taken from the first of barAt, cross and
      // back that applies.
      double base = arm.barAt > 0 ? arm.barAt + 0.25 : arm.cross > 0 ? arm.cwAt + 3 : arm.back + 0.5;
      // x is where the tail goes: 2.9 m of arrow plus 2 m of clearance. With barAt 5, base is
      // 5.25, the tail lies at 10.15 and a through tip at 7.25, and avail must reach 11.15.
      double x = base + 2 + 2.9;
      if (arm.avail < x + 1) continue;
      for (size_t k = 0; k < masks->size(); k++) {
        int mask = (*masks)[k];
        // A zero mask paints nothing but still uses up its lane index k.
        if (!mask) continue;
        double c = lp.laneMid(rd->hw, fwd ? 1 : -1, int64_t(k));
        // The factor -arm.dir makes u grow towards the junction, so the tip leads.
        for (const auto& poly : w3ArrowShapes(mask)) w3PaintPoly(st, *rd, poly, arm.sJ + x * arm.dir, -arm.dir, c, 0.018);
        st.count("turn arrows");
      }
    }
  }
}

namespace {

// Rows run from the top of the letter down. N has four columns and the others three, so widths
// must come from columns().
const std::map<char, std::array<const char*, 5>>& letters() {
  static const std::map<char, std::array<const char*, 5>> t = {
      {'A', {".X.", "X.X", "XXX", "X.X", "X.X"}},      {'B', {"XX.", "X.X", "XX.", "X.X", "XX."}},
      {'C', {"XXX", "X..", "X..", "X..", "XXX"}},      {'E', {"XXX", "X..", "XX.", "X..", "XXX"}},
      {'H', {"X.X", "X.X", "XXX", "X.X", "X.X"}},      {'I', {"XXX", ".X.", ".X.", ".X.", "XXX"}},
      {'K', {"X.X", "X.X", "XX.", "X.X", "X.X"}},      {'L', {"X..", "X..", "X..", "X..", "XXX"}},
      {'N', {"X..X", "XX.X", "X.XX", "X..X", "X..X"}}, {'O', {"XXX", "X.X", "X.X", "X.X", "XXX"}},
      {'S', {"XXX", "X..", "XXX", "..X", "XXX"}},      {'U', {"X.X", "X.X", "X.X", "X.X", "XXX"}},
      {'Y', {"X.X", "X.X", ".X.", ".X.", ".X."}}};
  return t;
}
int64_t columns(char ch) {
  auto it = letters().find(ch);
  return it == letters().end() ? 0 : int64_t(std::string(it->second[0]).size());
}
// A character without a glyph has no columns but still costs a gap. "BUS" is 9 × 0.18 + 2 × 0.15 =
// 1.92.
double widthOf(const std::string& word, double g, double gap) {
  double w = 0;
  for (char ch : word) w += double(columns(ch)) * g + gap;
  return word.empty() ? 0 : w - gap;
}
// Paints the letter cells of one word: rows `row` long along u from u0, columns g wide.
void paintWord(w3St& st, const w3Rd& rd, const std::string& word, double u0, double row, double g, double gap,
               double a, double k, double c) {
  double v = -widthOf(word, g, gap) / 2;
  for (char ch : word) {
    auto it = letters().find(ch);
    if (it == letters().end()) {
      v += gap;
      continue;
    }
    int64_t cols = columns(ch);
    for (int r = 0; r < 5; r++)
      for (int64_t q = 0; q < cols; q++) {
        if (it->second[size_t(r)][q] != 'X') continue;
        // Row 0, the letter's top, gets the largest u, so someone travelling along u reaches the
        // foot first.
        double ua = (4 - r) * row + u0, ub = (5 - r) * row + u0;
        double va = v + double(q) * g, vb = v + double(q + 1) * g;
        w3PaintPoly(st, rd, {{ua, va}, {ub, va}, {ub, vb}, {ua, vb}}, a, k, c, 0.018);
      }
    v += double(cols) * g + gap;
  }
}

}  // namespace

// Must use the same cell width and gap as w3Words, or callers would measure a different word than
// the one painted.
double w3WordWidth(const std::string& word) { return widthOf(word, 0.18, 0.15); }

// Each next word starts 3.6 m further along u, leaving 1.2 m after the 2.4 m letters.
void w3Words(w3St& st, const w3Rd& rd, const std::vector<std::string>& words, double a, double k, double c) {
  for (size_t j = 0; j < words.size(); j++) paintWord(st, rd, words[j], 3.6 * double(j), 2.4 / 5, 0.18, 0.15, a, k, c);
}

void w3WordsSmall(w3St& st, const w3Rd& rd, const std::vector<std::string>& words, double a, double k, double c,
                  double W) {
  int64_t E = 0;
  for (auto& w : words) {
    int64_t cols = 0;
    for (char ch : w) cols += columns(ch);
    E = std::max(E, cols);
  }
  double g = 0.15;
  for (auto& w : words) {
    double m = double(w.size());
    if (E > 0 && double(E) * g + (m - 1) * 0.1 > W) g = std::max(0.05, (W - (m - 1) * 0.1) / double(E));
  }
  for (size_t j = 0; j < words.size(); j++) paintWord(st, rd, words[j], 3.0 * double(j), 0.4, g, 0.1, a, k, c);
}

}  // namespace ov::tile
