// What the other stages ask the ground photo: pixel classes, the ground before a wall,
// roof colours and bands, the feature mask at photo resolution and the paved width of
// a road.
#include <algorithm>
#include <cmath>
#include <limits>

#include "world/tile/kit/dds.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/ground/photo_sampling.h"
#include "world/tile/ground/raster.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/stroke_font.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
double luma(double r, double g, double b) { return 0.299 * r + 0.587 * g + 0.114 * b; }
// (max − min) / max, or −1 when the colour is black.
double saturation(double r, double g, double b) {
  // The −1 for black lets callers refuse it with sat >= 0, where a 0 would pass as a perfect grey.
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  return mx > 0 ? (mx - mn) / mx : -1;
}
// Classifies the toned colour, while the luma and saturation tests of the callers work on the raw
// one.
int tonedClass(double r, double g, double b) {
  const wta3RGB t = wta3Tone(r, g, b);
  return wta3Kind(t.r, t.g, t.b).cls;
}

// Every photo pixel of the frame's rectangle [a0, a1] × [o0, o1], one sample per pixel
// step, rows of out-distance outside; samples off the photo are skipped.
template <class Fn> void eachSample(const wta3Photo& ph, const w3F& f, double a0, double a1, double o0, double o1, Fn&& fn) {
  // Written as a negation so that NaN is refused along with zero and negative resolutions, which
  // give no usable step.
  if (!(ph.px > 0)) return;
  const double s = 1 / ph.px;
  // Starts half a step in: 10 m × 4 m at one pixel per metre gives 40 samples, and an empty range
  // gives none.
  for (double t = o0 + s / 2; t < o1; t += s)
    for (double a = a0 + s / 2; a < a1; a += s) {
      const wta3Photo::Colour c = ph.at(f.ox + f.dx * a + f.nx * t, f.oz + f.dz * a + f.nz * t);
      if (c.found) fn(c);
    }
}
}  // namespace

// Returns 2 for vegetation, 1 for paving and 0 for pixels that should not count either way.
int wta3PixClass(double r, double g, double b) {
  const int k = tonedClass(r, g, b);
  if (k == 1 || k == 2) return 2;
  if (k == 6) return 1;
  const double L = luma(r, g, b), sat = saturation(r, g, b);
  // Kind 0 still counts as paving when it is a mid-bright, nearly grey colour: a grey of 240 is
  // too bright and one of 40 too dark.
  if (k == 0 && L >= 70 && L <= 235 && sat >= 0 && sat < 0.22) return 1;
  return 0;
}

bool wta3Asphalt(double r, double g, double b) {
  const double L = luma(r, g, b), sat = saturation(r, g, b);
  return L >= 40 && L < 145 && sat >= 0 && sat < 0.2;
}

// Pixels of class 0 are left out of n, so the two shares add up to 1 and n tells how much evidence
// stands behind them.
wta3PavedShare wta3Paved(const wta3Photo* ph, const w3F& f, double a0, double a1, double o0, double o1) {
  if (!ph) return {};
  int64_t paved = 0, veg = 0;
  eachSample(*ph, f, a0, a1, o0, o1, [&](const wta3Photo::Colour& c) {
    const int k = wta3PixClass(c.r, c.g, c.b);
    paved += k == 1, veg += k == 2;
  });
  const int64_t n = paved + veg;
  if (n == 0) return {};
  return {n, double(paved) / double(n), double(veg) / double(n)};
}

bool wta3Unpaved(const wta3Photo* ph, const w3F& f, double a0, double a1, double o0, double o1) {
  if (!ph) return false;
  int64_t classified = 0, bare = 0;
  eachSample(*ph, f, a0, a1, o0, o1, [&](const wta3Photo::Colour& c) {
    const int k = tonedClass(c.r, c.g, c.b);
    // Kind 6 is bare here but paving in wta3PixClass, so a sand strip can win wta3DriveSide and
    // still be reported as unpaved.
    if (k == 5 || k == 6) ++classified, ++bare;
    else if (wta3PixClass(c.r, c.g, c.b) != 0) ++classified;
  });
  return classified >= 8 && 2 * bare >= classified;
}

// Returns 0 for the strip a, 1 for b and −1 when undecided. The out-distances come before the
// strips here, but last in wta3Paved.
int wta3DriveSide(const wta3Photo* ph, const w3F& f, double o0, double o1, double a0, double a1, double b0, double b1) {
  if (!ph) return -1;
  const wta3PavedShare A = wta3Paved(ph, f, a0, a1, o0, o1), B = wta3Paved(ph, f, b0, b1, o0, o1);
  if (A.n < 8 || B.n < 8 || std::abs(A.paved - B.paved) < 0.25) return -1;
  return A.paved > B.paved ? 0 : 1;
}

// True only when both strips are clearly green; a missing photo or too few pixels never rules a
// drive out.
bool wta3NoDrive(const wta3Photo* ph, const w3F& f, double o0, double o1, double a0, double a1, double b0, double b1) {
  if (!ph) return false;
  const auto green = [&](double s0, double s1) {
    const wta3PavedShare p = wta3Paved(ph, f, s0, s1, o0, o1);
    return p.n >= 10 && p.paved < 0.15 && p.veg >= 0.6;
  };
  return green(a0, a1) && green(b0, b1);
}

double wta3EdgeDist(const std::vector<std::array<double, 2>>& poly, double x, double z) {
  double best = std::numeric_limits<double>::infinity();
  const size_t n = poly.size();
  for (size_t i = 0; i < n; ++i) {
    const auto& a = poly[i];
    const auto& b = poly[(i + 1) % n];
    best = std::min(best, w3SegDist(x, z, a[0], a[1], b[0], b[1]));
  }
  return best;
}

wta3Colour wta3RoofColour(const wta3Photo* ph, const std::vector<std::array<double, 2>>& poly) {
  if (!ph || poly.size() < 3 || !(ph->px > 0)) return {};
  double minX = poly[0][0], maxX = minX, minZ = poly[0][1], maxZ = minZ;
  for (const auto& p : poly) minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]), minZ = std::min(minZ, p[1]), maxZ = std::max(maxZ, p[1]);
  const double A = (maxX - minX) * (maxZ - minZ) * ph->px * ph->px;
  // An infinite extent would keep the sampling loops below from ending.
  if (!std::isfinite(A)) return {};
  double s = 1 / ph->px;
  // Caps the work on large roofs by widening the step to whole pixels: an area of 10000 pixels
  // gives ceil(1.83) = 2, so about 2500 samples.
  if (A > 3000) s = std::ceil(std::sqrt(A / 3000)) / ph->px;
  std::vector<double> ch[3];
  int64_t tried = 0;
  // Snaps to the photo's pixel grid first, so that a one-pixel step lands on pixel centres.
  const double x0 = std::floor(ph->px * minX) / ph->px + s / 2, z0 = std::floor(ph->px * minZ) / ph->px + s / 2;
  for (double z = z0; z < maxZ; z += s)
    for (double x = x0; x < maxX; x += s) {
      if (!w3Inside(poly, x, z) || wta3EdgeDist(poly, x, z) < 1) continue;
      const wta3Photo::Colour c = ph->at(x, z);
      if (!c.found) continue;
      // Counted before the colour filters, so that rejected pixels weigh against the roof in the
      // one-third test below.
      ++tried;
      if (luma(c.r, c.g, c.b) < 40 || (c.r >= 250 && c.g >= 250 && c.b >= 250)) continue;
      const int k = tonedClass(c.r, c.g, c.b);
      if (k == 1 || k == 2 || k == 4) continue;
      ch[0].push_back(c.r), ch[1].push_back(c.g), ch[2].push_back(c.b);
    }
  const size_t got = ch[0].size();
  // With 40 tried, 13 kept pixels are too few (39 < 40) and 14 are enough.
  if (got < 10 || 3 * int64_t(got) < tried) return {};
  double m[3];
  for (int k = 0; k < 3; ++k) {
    std::sort(ch[k].begin(), ch[k].end());
    // The median is taken per channel, so the result need not be the colour of a real pixel; for
    // an even count it is the upper middle one.
    m[k] = ch[k][got / 2];
  }
  return {true, m[0], m[1], m[2]};
}

int64_t w3RoofBandFor(double r, double g, double b) {
  const double L = luma(r, g, b);
  // Must come before the wider warm test: 150, 60, 50 passes here (72 > 10) but would otherwise
  // end up as 14.
  if (r - g >= 28 && r - b >= 28 && r > 90 && 0.8 * (r - g) > g - b) return 19;
  if (r - b >= 14 && r >= g) {
    if (L >= 145) return 18;
    if (L < 68) return 26;
    return r - b < 24 ? 25 : 14;
  }
  // Only colours that are not warm get here. Brightness is tested before blueness, so a very light
  // blue gives 27 and not 15.
  if (L >= 195) return 27;
  if (b - r >= 8) return 15;
  if (L < 95) return 13;
  return L < 150 ? 16 : 17;
}

w3RoofBand w3RoofBandOSM(const std::string& s) {
  const wta3Colour c = w3HexRGB(s);
  if (!c.ok) return {};
  return {w3RoofBandFor(c.r, c.g, c.b), true};
}

wg3Ground wta3BaseMask(const wtTileIn& t, const wta3Photo& ph, double mpu, double grow) {
  wg3Ground g;
  g.S = ph.img ? std::max(0, ph.img->W) : 0;
  g.size = t.Units * mpu;
  g.px = ph.px;
  g.mask.assign(size_t(g.S) * size_t(g.S), 0);
  const auto metres = [mpu](const wtPts& pts) {
    std::vector<std::array<double, 2>> o(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) o[i] = {pts[i][0] * mpu, pts[i][1] * mpu};
    return o;
  };
  // Only roads at ground level are marked; bridges and other layers leave the mask clear.
  for (const auto& r : t.Roads)
    if (r.Pts.size() >= 2 && r.Bridge == 0 && r.Layer == 0) g.line(metres(r.Pts), 1, std::max(1.5, r.Width / 2) + grow);
  for (const auto& b : t.Bld) {
    auto p = metres(b.Pts);
    g.fill(p, 1);
    if (p.size() >= 2 && grow > 0) {
      p.push_back(p.front());
      g.line(p, 1, grow);
    }
  }
  for (const auto& w : t.Water) g.fill(metres(w.Pts), 1);
  for (const auto& gr : t.Green)
    if (gr.K == "pitch") g.fill(metres(gr.Pts), 1);
  return g;
}

double wta3MeasureRoad(const wta3Photo& ph, const std::vector<std::array<double, 2>>& pts) {
  std::vector<double> widths;
  int64_t probes = 0;
  const auto asphaltAt = [&](double x, double z) {
    const wta3Photo::Colour c = ph.at(x, z);
    return c.found && wta3Asphalt(c.r, c.g, c.b);
  };
  // How far the asphalt reaches from c along (nx, nz): up to 20 m in half-metre steps,
  // ending at the second miss in a row.
  const auto extent = [&](double cx, double cz, double nx, double nz) {
    int misses = 0;
    for (int i = 1; i <= 40; ++i) {
      const double d = 0.5 * i;
      // Places the edge midway between the last hit and the first miss: a hit at 4 m with misses
      // at 4.5 and 5 gives 4.25. A single miss does not end the walk.
      if (asphaltAt(cx + nx * d, cz + nz * d)) misses = 0;
      else if (++misses == 2) return d - 0.75;
    }
    return 20.0;
  };
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const double ex = pts[i + 1][0] - pts[i][0], ez = pts[i + 1][1] - pts[i][1], h = std::hypot(ex, ez);
    // Skips repeated points, which would divide by zero, and lengths that are not finite.
    if (!(h >= 1) || !std::isfinite(h)) continue;
    const double ux = ex / h, uz = ez / h, nx = -uz, nz = ux;
    // Probes keep away from the segment's ends: 20 m gets them at 4 and 12 m, and 6 m or less gets
    // none.
    for (double s = 4; s < h - 2; s += 8) {
      ++probes;
      const double cx = pts[i][0] + ux * s, cz = pts[i][1] + uz * s;
      // The probe stays counted, so stretches without asphalt count against the road.
      if (!asphaltAt(cx, cz)) continue;
      const double w = extent(cx, cz, nx, nz) + extent(cx, cz, -nx, -nz);
      // Two walks that both reach their 20 m add up to 40 and are dropped here, as open asphalt
      // shows no road edge.
      if (w >= 4 && w < 30) widths.push_back(w);
    }
  }
  const size_t k = widths.size();
  if (k < 6 || 2 * int64_t(k) < probes) return 0;
  std::sort(widths.begin(), widths.end());
  // The middle half of the widths must agree within 3 m: 6 and 10 m in turn differ by 4 and give
  // 0.
  if (widths[3 * k / 4] - widths[k / 4] > 3) return 0;
  return widths[k / 2];
}

// Works on its own copy of the tile, so the caller's roads keep their widths.
wtTileIn wta3RoadWidths(wtTileIn t, double mpu) {
  if (t.detail() < 3) return t;
  const std::optional<wta3Photo> ph = wta3PhotoOf(t, mpu);
  if (!ph) return t;
  static const char* const kMeasured[] = {"primary", "secondary", "tertiary", "unclassified", "residential"};
  for (auto& r : t.Roads) {
    if (r.Bridge != 0 || r.Layer != 0 || r.Pts.size() < 2) continue;
    if (std::find_if(std::begin(kMeasured), std::end(kMeasured), [&](const char* k) { return r.Kind == k; }) == std::end(kMeasured))
      continue;
    // Any mapped width or lane detail outranks the photo.
    if (r.WTag != 0 || r.LanesF != 0 || r.LanesB != 0 || r.Park != 0 || r.Bus != 0 || r.Lanes > 2 || r.Cy != 0) continue;
    std::vector<std::array<double, 2>> p(r.Pts.size());
    for (size_t i = 0; i < p.size(); ++i) p[i] = {r.Pts[i][0] * mpu, r.Pts[i][1] * mpu};
    const double m = wta3MeasureRoad(*ph, p);
    // A road mapped at 6.1 m keeps its width when the photo shows 9, since 9.1 would be needed.
    if (!(m > 0) || m < r.Width + 3) continue;
    const double w = std::min(30.0, m);
    r.Width = std::round(10 * w) / 10;
    // 16 m gives 15.4 / 3.4 = 4.53, so 5 lanes; 25 m would give 7 and is held at 6.
    r.Lanes = std::clamp<int64_t>(w3RoundI((w - 0.6) / 3.4), 2, 6);
  }
  return t;
}

}  // namespace ov::tile
