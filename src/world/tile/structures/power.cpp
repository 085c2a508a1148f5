// Wooden pole lines: which poles and spans stay clear of buildings, the poles with their
// arms, braces, insulators, spools and transformers, guy wires, sagging wires, and the
// pole wood picture.
#include "world/tile/structures/power.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/furniture/mesh_kit.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
#include "world/tile/kit/polyline.h"
namespace ov::tile {
namespace {
using pwV3 = std::array<double, 3>;
using pwV2 = std::array<double, 2>;
constexpr double kPwCell = 32;           // the keep test's grid
// For example, a footprint whose box spans 64 by 64 cells, about 2 km a side, is still filed; a
// larger one would cost too many map entries.
constexpr int64_t kPwMaxCellsPerFoot = 4096;  // larger footprints are tested from every cell

// Sizes in metres: H is the pole's height above ground, r0 its radius at the foot and o at the
// top, h the height of an insulator, A the arm's half length on a straight pole. wires counts the
// attachments used, taken in order from wl3Pole::att, so it must not exceed 4.
struct pwStyle {
  double H, r0, o, h, A;
  int wires;
};
// The big style strings the two arm ends and the pole top; the small one adds the side spool,
// att[3], as its fourth wire.
constexpr pwStyle kPwBig{14, 0.2, 0.13, 0.28, 1.6, 3}, kPwSmall{9.5, 0.17, 0.12, 0.15, 1.2, 4};

// A footprint in metres with its bounding box, which lets hit() turn most points away before the
// polygon test.
struct pwFoot {
  wtPts poly;
  double x0, z0, x1, z1;
};

// Footprints filed by the 32 m cells their boxes touch.
class pwFeet {
 public:
  pwFeet(const wtTileIn& t, double mpu) {
    for (const auto& b : t.Bld) {
      if (b.Pts.size() < 3) continue;
      // The box starts inside out, so the first point sets all four sides.
      pwFoot f{{}, INFINITY, INFINITY, -INFINITY, -INFINITY};
      bool ok = true;
      for (const auto& p : b.Pts) {
        const wtPt q{p[0] * mpu, p[1] * mpu};
        if (!std::isfinite(q[0]) || !std::isfinite(q[1])) ok = false;
        f.x0 = std::min(f.x0, q[0]), f.z0 = std::min(f.z0, q[1]), f.x1 = std::max(f.x1, q[0]), f.z1 = std::max(f.z1, q[1]);
        f.poly.push_back(q);
      }
      // One bad coordinate drops the whole footprint, because its box could not be turned into
      // cell numbers.
      if (!ok) continue;
      const auto i = uint32_t(feet_.size());
      feet_.push_back(std::move(f));
      // f has been moved from by now, so the box must be read from the stored copy.
      const pwFoot& g = feet_.back();
      const int64_t cx0 = w3FloorI(g.x0 / kPwCell), cx1 = w3FloorI(g.x1 / kPwCell);
      const int64_t cz0 = w3FloorI(g.z0 / kPwCell), cz1 = w3FloorI(g.z1 / kPwCell);
      // The product is taken in double so that a huge box cannot overflow it.
      if (double(cx1 - cx0 + 1) * double(cz1 - cz0 + 1) > double(kPwMaxCellsPerFoot)) {
        big_.push_back(i);
        continue;
      }
      for (int64_t cx = cx0; cx <= cx1; ++cx)
        for (int64_t cz = cz0; cz <= cz1; ++cz) grid_[{cx, cz}].push_back(i);
    }
  }
  bool inside(double x, double z, double m) const {
    // find() rather than operator[] keeps the method const and adds no empty cells to the map.
    const auto it = grid_.find({w3FloorI(x / kPwCell), w3FloorI(z / kPwCell)});
    if (it != grid_.end())
      for (uint32_t i : it->second)
        if (hit(feet_[i], x, z, m)) return true;
    for (uint32_t i : big_)
      if (hit(feet_[i], x, z, m)) return true;
    return false;
  }
  bool empty() const { return feet_.empty(); }

 private:
  // True when the point, or one of the four points m away from it along the axes, lies in the
  // polygon. With m = 0.3, a pole at x = 330 is hit by a wall starting at 330.2, since 330.3 is
  // inside, but not by one starting at 330.4.
  static bool hit(const pwFoot& f, double x, double z, double m) {
    if (x < f.x0 - m || x > f.x1 + m || z < f.z0 - m || z > f.z1 + m) return false;
    if (wl3InPoly(f.poly, {x, z})) return true;
    // Span samples pass m = 0 and need no shifted points.
    if (!(m > 0)) return false;
    return wl3InPoly(f.poly, {x + m, z}) || wl3InPoly(f.poly, {x - m, z}) || wl3InPoly(f.poly, {x, z + m}) ||
           wl3InPoly(f.poly, {x, z - m});
  }
  std::vector<pwFoot> feet_;
  std::map<std::pair<int64_t, int64_t>, std::vector<uint32_t>> grid_;
  std::vector<uint32_t> big_;
};

// Tests the scaled values, so a product that overflows is refused too. wl3PowerKeep and wl3Poles
// share this test and therefore refuse the same lines.
bool pwFinite(const wtPts& pts, double mpu) {
  for (const auto& p : pts)
    if (!std::isfinite(p[0] * mpu) || !std::isfinite(p[1] * mpu)) return false;
  return true;
}

pwV2 pwUnit(double x, double z) { return unit2({x, z}); }
double pwDot(pwV2 a, pwV2 b) { return a[0] * b[0] + a[1] * b[1]; }
std::array<float, 3> pwF(pwV3 p) { return {float(p[0]), float(p[1]), float(p[2])}; }
w3V2 pwProf(double y, double r) { return {y, r}; }
}  // namespace

// One segment for each full 5 m, at least 8: 30 m gives 6 and is raised to 8, 100 m gives 20.
int64_t wl3WireSegments(double d) { return std::max<int64_t>(8, w3TruncI(d / 5)); }
// The sag is 1.2 % of the span until the 1.5 m cap takes over at 125 m; a 30 m span hangs 0.36 m.
double wl3WireSag(double d) { return std::min(1.5, 0.012 * d); }

// Both lists get one entry for each power record, in order, even for a line with bad coordinates,
// whose flags all stay false; wl3Poles and wl3PowerLines index them by record number. span[k]
// stands for the stretch from pole k to pole k + 1, so the last entry is false.
wl3PowerFlags wl3PowerKeep(const wtTileIn& t, double mpu) {
  wl3PowerFlags f;
  if (t.detail() < 3 || t.Power.empty()) return f;
  const pwFeet feet(t, mpu);
  for (const auto& line : t.Power) {
    const size_t n = line.Pts.size();
    std::vector<bool> keep(n, false), span(n, false);
    const bool ok = pwFinite(line.Pts, mpu);
    for (size_t k = 0; ok && k < n; ++k) keep[k] = !feet.inside(line.Pts[k][0] * mpu, line.Pts[k][1] * mpu, 0.3);
    for (size_t k = 1; ok && k < n; ++k) {
      if (!keep[k - 1] || !keep[k]) continue;
      const double ax = line.Pts[k - 1][0] * mpu, az = line.Pts[k - 1][1] * mpu;
      const double bx = line.Pts[k][0] * mpu, bz = line.Pts[k][1] * mpu;
      const double L = std::hypot(bx - ax, bz - az);
      if (L > kWl3MaxPowerSpan) continue;  // bounded work: such spans are not drawn
      // Steps are at most 1.5 m long. A 10 m span gives ceil(6.67) = 7 steps of 1.43 m; from x =
      // 200 the third sample falls at 204.29, inside a shed from 204 to 206, and the span is
      // dropped. Two poles on the same spot give 0 samples and count as clear.
      const int64_t samples = w3TruncI(std::ceil(L / 1.5));
      bool clear = true;
      // The ends are left out, as both poles have already passed the stricter 0.3 m test.
      for (int64_t l = 1; clear && l < samples; ++l) {
        const double s = double(l) / double(samples);
        clear = !feet.inside(ax + s * (bx - ax), az + s * (bz - az), 0);
      }
      span[k - 1] = clear;
    }
    f.poles.push_back(std::move(keep));
    f.spans.push_back(std::move(span));
  }
  return f;
}

// Returns one entry for each point of the line, including poles that do not stand, so that indices
// keep matching the flags and spans. The result is empty for a record number out of range, fewer
// than two points or bad coordinates.
std::vector<wl3Pole> wl3Poles(const wtTileIn& t, const wtGround& g, size_t li, const wl3PowerFlags& flags,
                              double mpu) {
  std::vector<wl3Pole> out;
  if (li >= t.Power.size()) return out;
  const auto& line = t.Power[li];
  const size_t n = line.Pts.size();
  if (n < 2 || !pwFinite(line.Pts, mpu)) return out;
  const bool big = line.Kind == "line";
  const pwStyle& st = big ? kPwBig : kPwSmall;
  // Flags count only if both lists have one entry per point; otherwise they are ignored, which
  // also keeps the indexing below in range.
  const bool flagged = li < flags.poles.size() && li < flags.spans.size() && flags.poles[li].size() == n &&
                       flags.spans[li].size() == n;
  const double edge = t.Units * mpu;
  const double cos25 = std::cos(25 * std::numbers::pi / 180);
  for (size_t j = 0; j < n; ++j) {
    wl3Pole p;
    p.big = big;
    p.x = line.Pts[j][0] * mpu, p.z = line.Pts[j][1] * mpu;
    // f is the direction of the span arriving at the pole and e of the one leaving it. At a line's
    // end one of them stays zero, so al becomes the direction of the single span there; elsewhere
    // al halves the bend.
    pwV2 f{0, 0}, e{0, 0};
    if (j > 0) f = pwUnit(p.x - line.Pts[j - 1][0] * mpu, p.z - line.Pts[j - 1][1] * mpu);
    if (j + 1 < n) e = pwUnit(line.Pts[j + 1][0] * mpu - p.x, line.Pts[j + 1][1] * mpu - p.z);
    p.al = pwUnit(e[0] + f[0], e[1] + f[1]);
    p.ac = {-p.al[1], p.al[0]};
    p.gy = g.at(p.x, p.z);
    p.top = p.gy + st.H;
    const double ef = pwDot(e, f);
    p.R = st.A - 0.15;
    // In a bend the arm is lengthened by 1 / cos(half the bend), so the wires keep their distance
    // from each other. At 90°, ef = 0 and the small style's 1.05 becomes 1.05 / 0.707 = 1.48. The
    // floor of 0.6 limits the growth to 1.67 times, and a line that nearly doubles back (ef of
    // -0.9 or less) keeps the plain length.
    if (j > 0 && j + 1 < n && ef > -0.9) p.R /= std::max(0.6, std::sqrt((1 + ef) / 2));
    // Height of an arm insulator's tip: the arm's centre is 0.45 below the pole top, its upper
    // face 0.055 above that, and the insulator adds h.
    const double armY = p.top - 0.45 + 0.055 + st.h;
    p.att[0] = {p.x - p.ac[0] * p.R, armY, p.z - p.ac[1] * p.R};
    p.att[1] = {p.x + p.ac[0] * p.R, armY, p.z + p.ac[1] * p.R};
    p.att[2] = {p.x, p.top + st.h, p.z};
    p.att[3] = {p.x + p.ac[0] * (0.12 + st.o), p.top - 1.6, p.z + p.ac[1] * (0.12 + st.o)};
    // Span j - 1 arrives at pole j and span j leaves it.
    const bool prev = j >= 1 && (!flagged || flags.spans[li][j - 1]);
    const bool next = j + 1 < n && (!flagged || flags.spans[li][j]);
    // A pole that is itself clear is still left out when neither of its spans is drawn, so no bare
    // poles remain.
    p.stand = !flagged || (flags.poles[li][j] && (prev || next));
    // Poles outside the tile or within 0.5 m of its edge keep a zero pull and thus get no guy
    // wire.
    if (p.x >= 0.5 && p.z >= 0.5 && p.x <= edge - 0.5 && p.z <= edge - 0.5) {
      if (prev && next) {
        // Wires on both sides balance unless the line bends by more than 25°. e - f points to the
        // inside of the bend: arriving along +x and leaving along +z gives (-0.71, 0.71).
        if (ef < cos25) p.pull = pwUnit(e[0] - f[0], e[1] - f[1]);
      } else if (prev) {
        p.pull = {-f[0], -f[1]};
      } else if (next) {
        p.pull = e;
      }
    }
    out.push_back(p);
  }
  return out;
}

// The anchor lies opposite the pull, 6.3 m out for the big style and 4.275 m for the small one.
// The ground is read at the anchor itself, so the wire meets a slope correctly, and the end is
// sunk 0.05. Needs a non-zero pull, or the anchor falls on the pole's own axis.
std::array<double, 3> wl3GuyAnchor(const wl3Pole& p, const wtGround& g, bool big) {
  const double reach = 0.45 * (big ? kPwBig : kPwSmall).H;
  const double ax = p.x - p.pull[0] * reach, az = p.z - p.pull[1] * reach;
  return {ax, g.at(ax, az) - 0.05, az};
}

void wl3WoodPole(wsMesh& m, int n, double x, double z, double y0, double y1, double r0, double r1) {
  if (n < 3) return;
  const auto first = uint32_t(m.P.size());
  // The ring has n + 1 columns: the last repeats the first position with u = 1, so the picture
  // does not run backwards across the seam. Each column adds its bottom vertex, then its top one,
  // an order the index sums below rely on.
  for (int i = 0; i <= n; ++i) {
    const double th = 2 * std::numbers::pi * i / n, c = std::cos(th), s = std::sin(th);
    const float u = float(double(i) / n);
    m.addVert(pwF({x + r0 * c, y0, z + r0 * s}), {float(c), 0, float(s)}, {u, float(y0 / 3)});
    m.addVert(pwF({x + r1 * c, y1, z + r1 * s}), {float(c), 0, float(s)}, {u, float(y1 / 3)});
  }
  for (int l = 0; l < n; ++l) {
    const double th = 2 * std::numbers::pi * (l + 0.5) / n;
    const uint32_t b0 = first + 2 * uint32_t(l), t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
    wl2Face(m, b0, b1, t1, t0, float(std::cos(th)), 0, float(std::sin(th)));
  }
  // The cap has its own centre vertex but shares the top ring, whose vertices have odd offsets
  // from first.
  const auto cap = uint32_t(m.addVert(pwF({x, y1, z}), {0, 1, 0}, {0.5f, 0.5f}));
  for (int l = 0; l < n; ++l) wsTriUp(m, cap, first + 2 * uint32_t(l) + 1, first + 2 * uint32_t(l) + 3);
}

void wl3WoodBeam(wsMesh& m, double w, double h, std::array<double, 3> a, std::array<double, 3> b) {
  pwV3 f{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double L = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  // Written this way round so that a length that is not a number is refused along with zero.
  if (!(L > 0)) return;
  f = {f[0] / L, f[1] / L, f[2] / L};
  pwV3 s{-f[2], 0, f[0]};
  const double sh = std::hypot(f[0], f[2]);
  // s is the beam's horizontal sideways axis, along which w is measured; h is measured along nn,
  // which is square to both s and the beam and turned to point upwards.
  if (sh > 0) s = {s[0] / sh, 0, s[2] / sh};
  pwV3 nn{s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
  if (nn[1] < 0) nn = {-nn[0], -nn[1], -nn[2]};
  const auto at = [&](const pwV3& p, double ks, double kn) {
    return pwV3{p[0] + s[0] * ks + nn[0] * kn, p[1] + s[1] * ks + nn[1] * kn, p[2] + s[2] * ks + nn[2] * kn};
  };
  const std::array<w3UV, 4> uv{{{0, 0}, {0, float(L / 3)}, {0.1f, float(L / 3)}, {0.1f, 0}}};
  const double hw = w / 2, hh = h / 2;
  const auto neg = [](pwV3 v) { return pwV3{-v[0], -v[1], -v[2]}; };
  w3Quad(m, {at(a, hw, -hh), at(b, hw, -hh), at(b, hw, hh), at(a, hw, hh)}, uv, s);
  w3Quad(m, {at(a, -hw, -hh), at(b, -hw, -hh), at(b, -hw, hh), at(a, -hw, hh)}, uv, neg(s));
  w3Quad(m, {at(a, -hw, hh), at(b, -hw, hh), at(b, hw, hh), at(a, hw, hh)}, uv, nn);
  w3Quad(m, {at(a, -hw, -hh), at(b, -hw, -hh), at(b, hw, -hh), at(a, hw, -hh)}, uv, neg(nn));
}

// Each step adds a vertex pair, upper edge then lower, so a wire takes 2 * (segments + 1) vertices
// and its last pair starts 2 * segments after its first.
void wl3Wire(wsMesh& m, int64_t segments, double sag, double radius, std::array<double, 3> a,
             std::array<double, 3> b) {
  if (segments < 1) return;
  const pwV3 v{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double hl = std::hypot(v[0], v[2]), len = std::sqrt(hl * hl + v[1] * v[1]);
  const pwV3 nh = hl > 1e-6 ? pwV3{-v[2] / hl, 0, v[0] / hl} : pwV3{1, 0, 0};
  pwV3 w{0, 1, 0};
  // A ribbon widened straight up would shrink to a line on a steep wire, so once the rise exceeds
  // 0.4 of the length the width is taken square to the wire instead. This is the case for guy
  // wires.
  if (len > 0 && std::abs(v[1]) > 0.4 * len) {
    const pwV3 d{v[0] / len, v[1] / len, v[2] / len};
    w = {nh[1] * d[2] - nh[2] * d[1], nh[2] * d[0] - nh[0] * d[2], nh[0] * d[1] - nh[1] * d[0]};
  }
  const std::array<float, 3> nf = pwF(nh);
  uint32_t pa = 0, pb = 0;
  for (int64_t i = 0; i <= segments; ++i) {
    // A parabola that is zero at both ends and equals sag at t = 0.5. With an odd count no vertex
    // falls on the middle: 25 segments and a sag of 1.5 reach 1.4976 at t = 12/25.
    const double t = double(i) / double(segments), drop = 4 * sag * t * (1 - t);
    const pwV3 p{a[0] + v[0] * t, a[1] + v[1] * t - drop, a[2] + v[2] * t};
    const auto ia = uint32_t(m.addVert(pwF({p[0] + w[0] * radius, p[1] + w[1] * radius, p[2] + w[2] * radius}), nf,
                                       {float(t), 0}));
    const auto ib = uint32_t(m.addVert(pwF({p[0] - w[0] * radius, p[1] - w[1] * radius, p[2] - w[2] * radius}), nf,
                                       {float(t), 1}));
    if (i) {
      // Two triangles for one side, then the same two wound the other way, so the ribbon shows
      // from both sides: 12 indices a segment.
      for (uint32_t k : {pa, pb, ib, pa, ib, ia, pa, ib, pb, pa, ia, ib}) m.Idx.push_back(k);
    }
    pa = ia, pb = ib;
  }
}

void wl3PowerLines(const wtTileIn& t, wtGround& g, const wl2GetFn& get, wl2Out& out,
                   const std::vector<std::vector<bool>>& poles, double mpu,
                   const std::vector<std::vector<bool>>& spans) {
  const wl3PowerFlags flags{poles, spans};
  for (size_t li = 0; li < t.Power.size(); ++li) {
    const std::vector<wl3Pole> ps = wl3Poles(t, g, li, flags, mpu);
    // Refused lines leave before get() is called and so ask for no meshes.
    if (ps.size() < 2) continue;
    auto pm = get("powerPoles", "wood.dds", "0.1 1 0", true, true, 700);
    auto wm = get("powerWires", "wire.dds", "0.3 1 0", false, false, 400);
    auto sm = get("street3", "street3.dds", "0.35 1 0", false, true, 600);
    const bool big = ps.front().big;
    const pwStyle& st = big ? kPwBig : kPwSmall;
    for (const auto& p : ps) {
      if (!p.stand) continue;
      ++out.poles;
      const double yaw = std::atan2(p.al[1], p.al[0]);
      // The foot goes 0.6 below the ground height at the centre, so no gap opens on a slope.
      wl3WoodPole(*pm, 8, p.x, p.z, p.gy - 0.6, p.top, st.r0, st.o);
      // The arm reaches 0.15 beyond the insulators at p.R on either side.
      wl2Box(*pm, p.x, p.top - 0.45, p.z, 0.05, 0.055, p.R + 0.15, yaw, 3);
      // The two braces rise from 1.2 below the pole top to just under the arm, whose lower face is
      // at top - 0.505.
      for (double s : {-1.0, 1.0})
        wl3WoodBeam(*pm, 0.035, 0.05, {p.x + p.ac[0] * 0.1 * s, p.top - 1.2, p.z + p.ac[1] * 0.1 * s},
                    {p.x + p.ac[0] * 0.7 * s, p.top - 0.51, p.z + p.ac[1] * 0.7 * s});
      // Each profile ends at the attachment height, so the wire rests on the insulator's tip; its
      // foot, h lower, meets the arm or the pole top.
      for (int k = 0; k < 3; ++k) {
        const double y = p.att[size_t(k)][1], h = st.h;
        w3sLathe(*sm,
                 {pwProf(y - h, 0.025), pwProf(y - 0.65 * h, 0.06), pwProf(y - 0.4 * h, 0.045),
                  pwProf(y - 0.01, 0.055), pwProf(y, 0.03)},
                 6, 2, true, p.att[size_t(k)][0], p.att[size_t(k)][2], 0, 1);
      }
      if (!big) {
        const auto& s3 = p.att[3];
        const double y = s3[1];
        w3sLathe(*sm, {pwProf(y - 0.06, 0.045), pwProf(y - 0.03, 0.03), pwProf(y + 0.03, 0.03), pwProf(y + 0.06, 0.045)},
                 6, 2, false, s3[0], s3[2], 0, 1);
        wl2Box(*pm, p.x + p.ac[0] * (0.05 + st.o), y, p.z + p.ac[1] * (0.05 + st.o), 0.03, 0.02, 0.07, yaw, 3);
        // The choice hangs on the pole's whole-metre position, so a given pole gets the same
        // answer in each build. G and T are the bottom and top of the transformer's tank.
        if (w3Hash1(w3FloorI(p.x), w3FloorI(p.z), 437) < 0.15) {
          const double G = p.top - 2.5, T = G + 0.84;
          const pwV2 C{p.x + p.al[0] * (st.o + 0.28), p.z + p.al[1] * (st.o + 0.28)};
          w3sLathe(*sm,
                   {pwProf(G, 0.2), pwProf(G + 0.04, 0.24), pwProf(G + 0.72, 0.24), pwProf(G + 0.78, 0.22),
                    pwProf(G + 0.84, 0.12)},
                   10, 8, true, C[0], C[1], 0, 1);
          const w3F fr{p.x, p.z, p.ac[0], p.ac[1], p.al[0], p.al[1]};
          // The tank's near side is 0.04 from the pole's top radius; this bracket runs from 0.02
          // inside that radius to 0.06 outside it and bridges the gap.
          w3sBox(*sm, 8, 61, fr, -0.08, 0.08, G + 0.25, G + 0.6, st.o - 0.02, st.o + 0.06);
          const pwV2 B{C[0] + p.ac[0] * 0.1, C[1] + p.ac[1] * 0.1};
          w3sLathe(*sm, {pwProf(T - 0.02, 0.03), pwProf(T + 0.12, 0.022), pwProf(T + 0.14, 0.01)}, 6, 2, true, B[0],
                   B[1], 0, 1);
          const auto dist = [&](const pwV3& a) { return std::hypot(a[0] - B[0], a[2] - B[1]); };
          const pwV3& tg = dist(p.att[1]) < dist(p.att[0]) ? p.att[1] : p.att[0];
          // The lead runs from the bushing to the nearer arm insulator; its middle point is raised
          // by 0.1 so that it arches.
          w3sTube(*sm,
                  {{B[0], T + 0.13, B[1]}, {(B[0] + tg[0]) / 2, (T + tg[1]) / 2 + 0.1, (B[1] + tg[2]) / 2}, tg},
                  {0.008, 0.008, 0.008}, 4, 1, false);
        }
      }
      if (p.pull[0] != 0 || p.pull[1] != 0) {
        const pwV3 S{p.x - p.pull[0] * st.o, p.top - 0.8, p.z - p.pull[1] * st.o};
        const pwV3 A = wl3GuyAnchor(p, g, big);
        wl3Wire(*wm, 1, 0, 0.02, S, A);
        const pwV3 d{S[0] - A[0], S[1] - A[1], S[2] - A[2]};
        // The sleeve covers the lowest 2.2 m of the guy wire, or all of it when shorter. A big end
        // pole on flat ground has about 14.6 m of wire, so k is 0.15.
        const double k = 2.2 / std::max(2.2, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        w3sTube(*sm, {A, {A[0] + d[0] * k, A[1] + d[1] * k, A[2] + d[2] * k}}, {0.03, 0.03}, 5, 7, true);
      }
    }
    const size_t n = ps.size();
    const bool flagged = li < spans.size() && spans[li].size() == n && li < poles.size() && poles[li].size() == n;
    for (size_t k = 0; k + 1 < n; ++k) {
      // wl3PowerKeep sets a span only when both its poles are clear, and such a span makes both
      // stand, so no wire ends in the air.
      if (flagged && !spans[li][k]) continue;
      // Where the line turns back sharply, the across directions of neighbouring poles oppose each
      // other and att[0] faces the other pole's att[1]. Swapping the arm ends keeps those two
      // wires from crossing; the top and spool wires keep their index.
      const bool apart = pwDot(ps[k].ac, ps[k + 1].ac) < 0;
      for (int l = 0; l < st.wires; ++l) {
        const pwV3& a = ps[k].att[size_t(l)];
        const pwV3& b = ps[k + 1].att[size_t(l < 2 && apart ? 1 - l : l)];
        const double d = std::hypot(b[0] - a[0], b[2] - a[2]);
        // Needed here as well, because without matching flags no span has been checked for length.
        if (d > kWl3MaxPowerSpan) continue;  // bounded work: such spans are not drawn
        wl3Wire(*wm, wl3WireSegments(d), wl3WireSag(d), 0.018, a, b);
      }
    }
  }
}

// Painted on the first call, with call_once letting other threads wait for it; callers then
// receive copies and cannot alter the shared picture.
ddsImage wl3PoleWood() {
  static std::once_flag once;
  static ddsImage pic;
  std::call_once(once, [] {
    w3Img im = newW3Img(64, 256);
    // Each crack is its place across the picture, then where it starts and ends along v, the
    // direction that runs along poles and beams.
    static const double cracks[4][3] = {{0.13, 0.1, 0.55}, {0.47, 0.35, 0.9}, {0.78, 0, 0.4}, {0.81, 0.6, 1}};
    for (int64_t y = 0; y < 256; ++y)
      for (int64_t x = 0; x < 64; ++x) {
        const double u = (double(x) + 0.5) / 64, v = (double(y) + 0.5) / 256;
        const double grain = w3Fbm(24, 2, 3, 141, u, v), tone = w3Fbm(3, 4, 3, 143, u, v);
        const double add = (grain - 0.5) * 34 + (wtNoise(x, y, 145) - 0.5) * 8;
        w3RGB c{104 + 24 * tone + add, 86 + 32 * tone + add, 66 + 38 * tone + add};
        for (const auto& k : cracks)
          if (std::abs(u - k[0] - 0.01 * std::sin(19 * v)) < 0.012 && k[1] < v && v < k[2])
            c = {c.r * 0.45, c.g * 0.45, c.b * 0.45};
        im.set(x, y, c);
      }
    pic = im.nrgba();
  });
  return pic;
}
}  // namespace ov::tile
