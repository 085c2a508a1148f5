// Street dressing of shops and blocks on the sign sheet: blade signs on brackets, neon
// signs behind shop windows, window air conditioners and painted wall adverts.
#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/shops/fascia_hardware.h"
#include "world/tile/buildings/shops/shop_kinds.h"
#include "world/tile/buildings/shops/street_dressing.h"
#include "world/tile/kit/stroke_font.h"
namespace ov::tile {

namespace {
bool sdEndsWith(const std::string& s, std::string_view e) {
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}
// The u of the centre of one of sixteen cells, moved on by 2: cell 5 gives 2 + 5.5 / 16 = 2.34375.
// Callers pair it with v 0.5 on all four corners, so a glow quad takes one flat colour.
float sdLitU(int64_t cell) { return float(2 + (double(cell) + 0.5) / 16); }
// Metres per stroke font unit at full size: six units of letter height make 0.17 m.
constexpr double kSdUnit = 0.17 / 6;
// The lit cell for each of the eight neon colours; the index must already lie in 0 to 7.
constexpr int64_t kSdNeonLit[8] = {5, 6, 7, 8, 9, 10, 12, 15};
// Most characters of one neon word.
constexpr size_t kSdMaxNeonChars = 64;
std::shared_ptr<wsMesh> sdSigns(const wl2GetFn& get) {
  return get("bld3_signs", "bld3_signs.dds", "0.25 1 0", false, true, 700);
}
}  // namespace

// Coordinates run with y downwards, and windowNeon flips them when it places the picture. A name
// that is not known falls through to the star.
std::vector<w3Stroke> w3NeonPic(std::string_view name) {
  if (name == "cup") {
    w3Stroke bowl{{-0.65, -0.3}, {0.45, -0.3}};
    for (const auto& p : w3Arc(10, -0.1, -0.3, 0.55, 0.7, 0, 180)) bowl.push_back(p);
    return {bowl, w3Arc(8, 0.5, 0, 0.2, 0.2, -80, 90), {{-0.9, 0.62}, {0.7, 0.62}},
            {{-0.3, -0.45}, {-0.18, -0.6}, {-0.3, -0.75}, {-0.18, -0.9}},
            {{0.05, -0.45}, {0.17, -0.6}, {0.05, -0.75}, {0.17, -0.9}}};
  }
  if (name == "martini")
    return {{{-0.8, -0.7}, {0.8, -0.7}, {0, 0.15}, {-0.8, -0.7}}, {{0, 0.15}, {0, 0.75}}, {{-0.45, 0.8}, {0.45, 0.8}},
            w3Arc(10, 0.25, -0.42, 0.12, 0.12, 0, 360), {{0.32, -0.5}, {0.62, -0.95}}};
  w3Stroke star;
  // Eleven points in steps of 36° alternate between radius 0.92 and 0.4, starting at the top tip;
  // the last repeats the first so that the outline closes.
  for (int k = 0; k <= 10; k++) {
    const double r = k % 2 == 0 ? 0.92 : 0.4, t = k * M_PI / 5 - M_PI / 2;
    star.push_back({r * std::cos(t), r * std::sin(t) + 0.06});
  }
  return {star};
}

// Distance is measured from the last kept point, not from the previous one, so a run of short
// steps still yields a point once it has gone far enough. Both ends stay whatever their distance,
// which keeps closed outlines closed.
w3Stroke w3NeonThin(const w3Stroke& pts, double dist) {
  if (pts.size() < 4) return pts;
  w3Stroke out{pts[0]};
  for (size_t k = 1; k + 1 < pts.size(); k++)
    if (std::hypot(pts[k][0] - out.back()[0], pts[k][1] - out.back()[1]) >= dist) out.push_back(pts[k]);
  out.push_back(pts.back());
  return out;
}

void w3SegQuad(wsMesh& m, const w3F& f, double w, double o, double x0, double y0, double x1, double y1,
               const std::array<w3UV, 4>& uv) {
  const double L = std::hypot(x1 - x0, y1 - y0);
  // The direction below divides by L, so a segment shorter than 0.1 mm is dropped; the negated
  // test drops a NaN length too.
  if (!(L >= 0.0001)) return;
  const double ex = (x1 - x0) / L, ey = (y1 - y0) / L;
  // Each end runs on by 0.4 of the width so that neighbouring segments overlap at bends instead of
  // leaving notches.
  const double sx = x0 - 0.4 * w * ex, sy = y0 - 0.4 * w * ey, tx = x1 + 0.4 * w * ex, ty = y1 + 0.4 * w * ey;
  const double px = -ey * w / 2, py = ex * w / 2;
  w3Quad(m, {f.at(sx + px, sy + py, o), f.at(tx + px, ty + py, o), f.at(tx - px, ty - py, o), f.at(sx - px, sy - py, o)},
         uv, {f.nx, 0, f.nz});
}

// The sign stands at right angles to the wall: frames A and B take the wall's normal as their
// along axis and face opposite ways, 0.045 m either side of t. B's axis points back into the wall,
// hence its negated range from -0.92 to -0.32.
void w3Ctx::bladeSign(int64_t i, const w3Cell& cell, const std::shared_ptr<wsMesh>& lit, int64_t L, const w3F& f,
                      double t, double y0, double y1) {
  auto signs = sdSigns(get);
  const int64_t px = 64 * w3Mod(i, 8);
  const w3V3 o0 = f.at(t - 0.045, 0, 0), o1 = f.at(t + 0.045, 0, 0);
  const w3F A{o0[0], o0[2], f.nx, f.nz, -f.dx, -f.dz}, B{o1[0], o1[2], -f.nx, -f.nz, f.dx, f.dz};
  w3Pic(*signs, px, 576, 64, 256, 512, 2048, A, 0.32, 0.92, y0, y1, 0);
  w3Pic(*signs, px, 576, 64, 256, 512, 2048, B, -0.92, -0.32, y0, y1, 0);
  const w3V3 og = f.at(t, 0, 0);
  const w3F G{og[0], og[2], f.nx, f.nz, -f.dx, -f.dz};
  auto p = parts();
  // The four rim boxes reach 0.055 m from the middle, so they stand 0.01 m proud of the pictures
  // on both faces.
  w3Box(*p, cell[0], cell[1], cell[2], cell[3], 63, G, 0.3, 0.94, y1, y1 + 0.05, -0.055, 0.055);
  w3Box(*p, cell[0], cell[1], cell[2], cell[3], 63, G, 0.3, 0.94, y0 - 0.05, y0, -0.055, 0.055);
  w3Box(*p, cell[0], cell[1], cell[2], cell[3], 63, G, 0.92, 0.95, y0, y1, -0.055, 0.055);
  w3Box(*p, cell[0], cell[1], cell[2], cell[3], 63, G, 0.29, 0.32, y0, y1, -0.055, 0.055);
  for (double q : {y1 - 0.15, y0 + 0.15}) {
    w3Beam(*p, 128, 960, 64, 64, 15, 0.04, 0.04, f.at(t, q, 0), f.at(t, q, 0.3), {0, 1, 0});
    w3Box(*p, 128, 960, 64, 64, 61, f, t - 0.08, t + 0.08, q - 0.08, q + 0.08, 0, 0.02);
  }
  // The strut meets the wall k below the top bracket: a 1.5 m blade gives 0.45 m, while a 2.4 m
  // one would give 0.72 m and is held at 0.6 m.
  const double k = std::min(0.6, 0.3 * (y1 - y0));
  w3Beam(fine(), 128, 960, 64, 64, 15, 0.025, 0.025, f.at(t, y1 - 0.15 - k, 0.01), f.at(t, y1 - 0.17, 0.29),
         {f.dx, 0, f.dz});
  // Without a lit mesh, or with one whose name ends in "_gb", the sign is complete here and gets
  // no glow.
  if (!lit || sdEndsWith(lit->Name, "_gb")) return;
  const float u = sdLitU(L);
  const std::array<w3UV, 4> uv{w3UV{u, 0.5f}, w3UV{u, 0.5f}, w3UV{u, 0.5f}, w3UV{u, 0.5f}};
  const double yl = y0 + 0.05, yh = y1 - 0.05;
  // Each face gets a border of four strips, 0.05 m inside the picture's edge. They lie 0.006 m in
  // front of the picture, still behind the rim's 0.01 m.
  for (const auto& [F, s0, s1] : {std::tuple{A, 0.32, 0.92}, std::tuple{B, -0.92, -0.32}}) {
    const double sl = s0 + 0.05, sh = s1 - 0.05;
    auto strip = [&, &F = F](double a, double b, double c, double d) {
      w3Quad(*lit, {F.at(b, c, 0.006), F.at(a, c, 0.006), F.at(a, d, 0.006), F.at(b, d, 0.006)}, uv, {F.nx, 0, F.nz});
    };
    strip(sl, sh, yh - 0.022, yh);
    strip(sl, sh, yl, yl + 0.022);
    strip(sl, sl + 0.022, yl, yh);
    strip(sh - 0.022, sh, yl, yh);
  }
}

// Picture and word are laid out as one centred group, collected as segments with a colour index,
// and then each segment is drawn twice, as tube and as glow. Nothing is drawn without a usable lit
// mesh or in a window under 0.7 m.
void w3Ctx::windowNeon(const std::string& word, const std::string& picture, int64_t cw, int64_t cp,
                       const std::shared_ptr<wsMesh>& lit, const w3F& f, double a0, double a1, double y, double out) {
  if (!lit || sdEndsWith(lit->Name, "_gb") || !(a1 - a0 >= 0.7) || word.size() > kSdMaxNeonChars) return;
  cw = std::clamp<int64_t>(cw, 0, 7), cp = std::clamp<int64_t>(cp, 0, 7);
  const int64_t n = w3Runes(word);
  // Each letter advances 5.4 units and the last drops its 1.4 of spacing: "OPEN" is 4 · 5.4 − 1.4
  // = 20.2 units, about 0.572 m.
  const double tw = n > 0 ? (5.4 * double(n) - 1.4) * kSdUnit : 0;
  const double pw = picture.empty() ? 0 : word.empty() ? 0.42 : 0.3;
  const double gap = tw > 0 && pw > 0 ? 0.08 : 0, total = tw + pw + gap, room = a1 - a0 - 0.3;
  // Only shrinks, never enlarges. "COFFEE" with a cup is 0.878 + 0.3 + 0.08 = 1.258 m; a 1 m
  // window leaves 0.7 m, so s is about 0.556.
  const double s = total > room ? room / total : 1;
  // R is the group's edge at the larger along value. Layout runs from there towards smaller
  // values, picture first, then word, so x is subtracted throughout.
  double R = (a0 + a1) / 2 + total * s / 2;
  struct Seg {
    double x0, y0, x1, y1;
    int64_t c;
  };
  std::vector<Seg> segs;
  if (!picture.empty()) {
    const double c = R - s * pw / 2, k = pw * s / 2;
    for (const auto& st : w3NeonPic(picture)) {
      const auto th = w3NeonThin(st, 0.2);
      for (size_t q = 0; q + 1 < th.size(); q++)
        segs.push_back({c - th[q][0] * k, y - th[q][1] * k, c - th[q + 1][0] * k, y - th[q + 1][1] * k, cp});
    }
  }
  R -= (gap + pw) * s;
  // Half the scaled letter height, so that glyph y from 0 to 6 runs from y + D down to y − D.
  const double D = 0.085 * s;
  for (size_t j = 0; j < word.size();) {
    uint32_t ch;
    const size_t at = j;
    j += decodeUTF8(word, j, ch);
    for (const auto& st : w3Glyph(ch)) {
      const auto th = w3NeonThin(st, 1.25);
      auto P = [&](const w3Pt& g) {
        return std::array<double, 2>{R - (g[0] + 5.4 * double(at)) * kSdUnit * s, y + D - g[1] * kSdUnit * s};
      };
      for (size_t q = 0; q + 1 < th.size(); q++) {
        const auto a = P(th[q]), b = P(th[q + 1]);
        segs.push_back({a[0], a[1], b[0], b[1], cw});
      }
    }
  }
  // Only this word gets a frame, in the picture's colour. The four quarter arcs follow one another
  // round the word, and joining their ends makes the straight sides.
  if (word == "OPEN") {
    const double C[4][2] = {{R + 0.02, y + D + 0.01}, {R - tw * s - 0.02, y + D + 0.01}, {R - tw * s - 0.02, y - D - 0.01},
                            {R + 0.02, y - D - 0.01}};
    std::vector<w3Pt> pts;
    for (int k = 0; k < 4; k++)
      for (const auto& p : w3Arc(3, C[k][0], C[k][1], 0.05, 0.05, 90.0 * k, 90.0 * (k + 1))) pts.push_back(p);
    pts.push_back(pts.front());
    for (size_t q = 0; q + 1 < pts.size(); q++) segs.push_back({pts[q][0], pts[q][1], pts[q + 1][0], pts[q + 1][1], cp});
  }
  if (segs.empty()) return;
  auto signs = sdSigns(get);
  for (const auto& g : segs) {
    const float u0 = float(double(64 * g.c + 1) / 512), u1 = float(double(64 * g.c + 63) / 512);
    const float vl = float(1023.0 / 2048), vu = float(961.0 / 2048);
    w3SegQuad(*signs, f, 0.014, out, g.x0, g.y0, g.x1, g.y1, {w3UV{u0, vl}, w3UV{u1, vl}, w3UV{u1, vu}, w3UV{u0, vu}});
    const float u = sdLitU(kSdNeonLit[g.c]);
    // The glow is 0.004 m wider than the tube and 0.004 m in front of it, so the two quads do not
    // share a plane.
    w3SegQuad(*lit, f, 0.018, out + 0.004, g.x0, g.y0, g.x1, g.y1, {w3UV{u, 0.5f}, w3UV{u, 0.5f}, w3UV{u, 0.5f}, w3UV{u, 0.5f}});
  }
}

void w3Ctx::windowAC(const w3B& b, int64_t salt, const w3F& f, double a0, double a1, double sill, double depth) {
  if (tier > 0) return;
  // The unit leaves 0.08 m free at each side and is at most 0.66 m wide. A 0.6 m opening gives a
  // half width of 0.22 m, the least accepted.
  const double half = (a1 - a0) / 2 - 0.08, hw = std::min(0.33, half);
  // An opening of exactly 0.6 m takes a unit, whatever the rounding of its half width.
  if (!(hw >= 0.22 - 1e-9)) return;
  const double m = (a0 + a1) / 2, yb = sill + 0.03, yt = yb + 1.25 * hw, back = depth - 0.04;
  auto signs = sdSigns(get);
  w3Pic(*signs, 0, 832, 192, 128, 512, 2048, f, m - hw, m + hw, yb, yt, 0.34);
  const float su0 = float(193.0 / 512), su1 = float(319.0 / 512), sv0 = float(833.0 / 2048), sv1 = float(959.0 / 2048);
  for (double e : {-1.0, 1.0}) {
    const double a = m + e * hw;
    w3Quad(*signs, {f.at(a, yb, back), f.at(a, yb, 0.34), f.at(a, yt, 0.34), f.at(a, yt, back)},
           {w3UV{su0, sv1}, w3UV{su1, sv1}, w3UV{su1, sv0}, w3UV{su0, sv0}}, {e * f.dx, 0, e * f.dz});
  }
  w3SignBox(*signs, b.h(salt) < 0.5 ? 384 : 320, 832, 64, 64, 12, f, m - hw, m + hw, yb, yt, back, 0.34);
  // Filler panels close the gap beside the unit, less 0.05 m at each end. A 1.2 m opening leaves
  // 0.6 − 0.33 − 0.05 = 0.22 m a side; slivers up to 0.03 m are left out.
  for (const auto& [s0, s1] : {std::pair{a0 + 0.05, m - hw}, std::pair{m + hw, a1 - 0.05}})
    if (s1 - s0 > 0.03) w3Pic(*signs, 320, 896, 64, 64, 512, 2048, f, s0, s1, yb, yt, depth + 0.012);
  for (double k : {0.08 - hw, hw - 0.08})
    w3Beam(fine(), 128, 960, 64, 64, 11, 0.022, 0.022, f.at(m + k, sill - 0.38, 0.01), f.at(m + k, yb - 0.01, 0.3),
           {f.dx, 0, f.dz});
}

w3Ctx::AdPlan w3Ctx::w3AdPlan(const w3B& b, const std::vector<bool>& fronts, bool old, bool allowed, int64_t levels,
                              double storey, double top) {
  const auto& in = b.in;
  // Year 0 passes the age test just as years before 1960 do, and the draw lets through only values
  // up to 0.35.
  if (tier > 1 || !old || !allowed || in.plain || levels < 2 || !(in.yr == 0 || in.yr < 1960) || !(b.h(131) <= 0.35))
    return {};
  const double T = top - 0.5;
  auto isFront = [&](int64_t k) { return size_t(k) < fronts.size() && fronts[size_t(k)]; };
  // The longest wall that is no front is found first only to be passed over below, so a block with
  // a single such wall gets no advert. Of equal lengths the first counts as longest.
  int64_t longest = -1;
  for (int64_t k = 0; k < b.n; k++)
    if (!isFront(k) && b.el[size_t(k)] >= 6 && (longest < 0 || b.el[size_t(k)] > b.el[size_t(longest)])) longest = k;
  if (longest < 0) return {};
  int64_t best = -1;
  double bestScore = -INFINITY, bestBottom = 0;
  for (int64_t k = 0; k < b.n; k++) {
    const double Lk = b.el[size_t(k)];
    if (isFront(k) || k == longest || !(Lk >= 6.5)) continue;
    double bottom = in.lo + storey + 0.5;
    // A wall without a cover entry keeps the storey-based bottom; a cover reaching higher than 0.4
    // m below it lifts the bottom to 0.4 m above the cover.
    const double c = size_t(k) < in.covers.size() ? in.covers[size_t(k)] : -INFINITY;
    if (c > bottom - 0.4) bottom = c + 0.4;
    if (!(T - bottom >= 2)) continue;
    const double score = (T - bottom) * Lk;
    if (score > bestScore) bestScore = score, best = k, bestBottom = bottom;
  }
  if (best < 0) return {};
  constexpr double kAspect = 512.0 / 136;
  const double L = b.el[size_t(best)];
  double w = std::min(L - 1.4, 12.0);
  // The advert may be stretched by 20% in height or 10% in width against its cell. With 2 m free
  // on a 14 m wall, w starts at 12, ht is 2, and w then falls to 3.765 · 2 · 1.1 = 8.28 m.
  const double ht = std::min(T - bestBottom, w / kAspect * 1.2);
  w = std::min(w, kAspect * ht * 1.1);
  if (!(w >= 5) || !(ht >= 1.6)) return {};
  // The draw slides the advert along the slack left by the margins of 0.7 m at both ends; 0.5
  // centres it on the wall.
  const double centre = (b.h(132) - 0.5) * std::max(0.0, L - 1.4 - w) + L / 2;
  return {best, true, centre - w / 2, centre + w / 2, T - ht, T};
}

void w3Ctx::wallAd(const w3B& b, int64_t wall, double a0, double a1, double y0, double y1) {
  if (wall < 0 || wall >= b.n) return;
  // The cap keeps a draw of 1 on the last of the four advert rows, 1912 to 2048, rather than past
  // the sheet's end.
  const int64_t r = std::min<int64_t>(w3TruncI(4 * b.h(133)), 3);
  w3Pic(*sdSigns(get), 0, 1504 + 136 * r, 512, 136, 512, 2048, b.fr[size_t(wall)], a0, a1, y0, y1, 0.006);
}

}  // namespace ov::tile
