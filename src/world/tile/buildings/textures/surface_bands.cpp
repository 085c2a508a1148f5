// The 28 wall and roof bands of the surface sheet: a tinted material picture where one
// exists, else one of the eight procedural painters.
#include <cmath>

#include "world/tile/buildings/textures/building_sheets.h"
#include "world/tile/buildings/textures/real_textures.h"
namespace ov::tile {

namespace {
constexpr double kPi = 3.14159265358979323846;
double surfH(int64_t a, int64_t b, int64_t s) { return w3Hash1(a, b, s); }
double surfN(int64_t a, int64_t b, int64_t s) { return wtNoise(a, b, s); }
double surfFbm(int64_t px, int64_t py, int64_t n, int64_t s, double x, double y) { return w3Fbm(px, py, n, s, x, y); }
}  // namespace

// Nine courses per repeat, with f rising from the bottom of a course to its top. Brightness climbs
// gently, then drops near the top as if shaded by the course above, and a dark line marks the
// lower edge.
w3BandPainter w3Siding(int64_t s, w3RGB col) {
  return [s, col](double u, double v) {
    const double up = u / 4, t = 9 * v, r = std::floor(t), f = t - r;
    double k = 0.93 + 0.06 * f;
    if (f > 0.86)
      k *= 0.62 + 0.38 * w3Smooth(1, 0.86, f);
    else if (f < 0.05)
      k *= 0.8;
    const double g1 = surfFbm(8, 72, 3, s, up, v), g2 = surfFbm(64, 3, 2, s + 5, up, v);
    // Divides each course into three lengths across the band, each with its own slight brightness.
    const double h = surfH(w3FloorI(r), w3FloorI(3 * up), s);
    return w3Mul(k * (1 + 0.07 * (g1 - 0.5) + 0.035 * (g2 - 0.5) + 0.03 * (h - 0.5)), col);
  };
}

// Lays twelve courses per repeat, decides whether the point is in mortar or brick, and then layers
// tone, speckle and edge shading onto the brick. With headers set, every sixth course has 38 short
// bricks in place of 19 long ones.
w3BandPainter w3Brick(bool headers, int64_t s, w3RGB mortar, w3RGB brick) {
  return [=](double u, double v) {
    const double up = u / 4, t = 12 * v, rf = std::floor(t), fv = t - rf;
    const int64_t r = w3FloorI(rf);
    const bool header = headers && w3Mod(r, 6) == 0;
    const int64_t n = header ? 38 : 19;
    // Joint width is a fraction of a brick, so it doubles when bricks halve: 0.09 / 38 equals
    // 0.045 / 19, and joints look the same in both kinds of course.
    const double jw = header ? 0.09 : 0.045;
    const double x = (w3Mod(r, 2) == 1 ? 0.5 : 0) + double(n) * up;
    const int64_t bi = w3FloorI(x);
    const double fx = x - double(bi);
    // Wrapping the index gives a brick cut by the band's side edge the same hash on both sides.
    const int64_t k = w3Mod(bi, n);
    const double nn = surfFbm(64, 16, 3, s + 3, up, v) - 0.5;
    if (fv < 0.13 || fx < jw / 2 || fx > 1 - jw / 2) {
      w3RGB C = w3Mul(0.92 + 0.25 * nn, mortar);
      // Darkens the upper part of the bed joint, just below the brick resting on it.
      if (fv > 0.0585 && fv < 0.13) C = w3Mul(0.86, C);
      return C;
    }
    // h1 sets brightness; h2 shifts the hue and, above 0.93, also makes a brick much darker.
    const double h1 = surfH(k, r, s), h2 = surfH(k + 101, r, s + 1);
    w3RGB C = w3Mul(0.84 + 0.3 * h1, brick);
    C = w3Mix(0.5 * h2, C, {0.9 * C.r, 1.05 * C.g, 1.1 * C.b});
    if (h2 > 0.93) C = w3Mul(0.68, C);
    // Truncating to a 512 by 120 grid gives each small cell one noise value, which shows as
    // speckle instead of a smooth gradient.
    const double p = surfN(w3TruncI(128 * u), w3TruncI(120 * v), s + 9);
    if (p > 0.965)
      C = w3Mul(0.75, C);
    else if (p < 0.02)
      C = w3Add(22, C);
    // Scaled distance to the nearest side or bottom edge; below 0.12 the brick fades to 0.9
    // brightness at the joint. The top edge is left out and is lightened separately.
    const double e = std::min(4 * std::min(fx - jw / 2, 1 - jw / 2 - fx), 3.2 * (fv - 0.13));
    if (e < 0.12) C = w3Mul(0.9 + 0.1 * e / 0.12, C);
    if (fv > 0.88) C = w3Mul(1.04, C);
    // With the vertical coordinate fixed at 0.5 the noise changes only with u, giving streaks that
    // run the full height.
    const double m = surfFbm(12, 1, 3, s + 11, up, 0.5) - 0.5;
    return w3Mul(1 + 0.18 * nn + 0.07 * m, C);
  };
}

// Adds broad noise, fine noise and full-height streaks into one brightness factor, so the hue
// stays constant. Cells with p above 0.97 become small dark pits.
w3BandPainter w3Stucco(int64_t s, w3RGB col) {
  return [s, col](double u, double v) {
    const double up = u / 4;
    const double g1 = surfFbm(4, 1, 4, s, up, v), g2 = surfFbm(96, 24, 2, s + 4, up, v), g3 = surfFbm(12, 1, 3, s + 11, up, 0.5);
    const double p = surfN(w3TruncI(256 * u), w3TruncI(240 * v), s);
    double k = 1 + 0.12 * (g1 - 0.5) + 0.12 * (g2 - 0.5) + 0.1 * (g3 - 0.5);
    if (p > 0.97) k -= 0.06;
    return w3Mul(k, col);
  };
}

w3BandPainter w3Stone(int64_t s, w3RGB col) {
  return [s, col](double u, double v) {
    const double up = u / 4, t = 2 * v, rf = std::floor(t), fv = t - rf;
    const int64_t r = w3FloorI(rf);
    // Slides each course sideways by its own amount and wraps at the band width of 4, so the
    // pattern still joins at the sides.
    const double x = std::fmod(surfH(r, 0, s) + u + 4, 4);
    // Edges of four stones with jittered inner joints. For hashes in 0..1 the widths stay between
    // 0.8 and 1.3, so edges keep their order.
    const double c[5] = {0, 0.9 + 0.3 * surfH(r, 1, s), 2 + 0.2 * surfH(r, 2, s), 3 + 0.2 * surfH(r, 3, s), 4};
    // The search stops at k = 3, which keeps c[k + 1] inside the five edges even for x near 4.
    int k = 0;
    while (k < 3 && x >= c[k + 1]) k++;
    const double dx = std::min(x - c[k], c[k + 1] - x);
    const double n = surfFbm(32, 8, 3, s + 2, up, v) - 0.5;
    if (fv < 0.012 || dx < 0.005) return w3Mul(0.86 + 0.08 * n, col);
    w3RGB C = w3Mul(0.96 + 0.07 * surfH(k, r, s + 5) + 0.1 * n, col);
    C = w3Mix(surfH(k, r, s + 6), C, {1.03 * C.r, C.g, 0.95 * C.b});
    C = w3Mul(1 + 0.12 * (surfFbm(12, 1, 3, s + 11, up, 0.5) - 0.5), C);
    if (surfN(w3TruncI(128 * u), w3TruncI(120 * v), s) > 0.985) C = w3Mul(0.88, C);
    if (fv > 0.97) C = w3Mul(1.05, C);
    return C;
  };
}

w3BandPainter w3BlockWall(int64_t s, w3RGB col) {
  return [s, col](double u, double v) {
    const double up = u / 4, t = 5 * v, rf = std::floor(t), fv = t - rf;
    const int64_t r = w3FloorI(rf);
    // Blocks are 0.4 wide, ten across the band, and odd courses shift by half a block.
    const double m = std::fmod(u + (w3Mod(r, 2) == 1 ? 0.2 : 0), 0.4);
    const double g1 = surfFbm(64, 16, 3, s, up, v) - 0.5, g2 = surfFbm(8, 2, 3, s + 1, up, v);
    w3RGB C = w3Mul(1 + 0.16 * g1 - 0.12 * g2, col);
    // Both joints come out 0.01 wide: 0.05 of a course 0.2 high and 0.025 of a block 0.4 wide.
    if (fv < 0.05 || m / 0.4 < 0.025) C = w3Mul(0.78, C);
    if (surfN(w3TruncI(128 * u), w3TruncI(120 * v), s) > 0.95) C = w3Mul(0.86, C);
    return C;
  };
}

// Seven courses of tabs, each tinted between A and B by its hash. Grain, mottling and dark course
// edges go on top in that order, so the edges darken the grain as well.
w3BandPainter w3Shingles(int64_t s, w3RGB A, w3RGB B) {
  return [=](double u, double v) {
    const double up = u / 4, t = 7 * v, rf = std::floor(t), f = t - rf;
    const int64_t r = w3FloorI(rf);
    // Tabs are 0.28 wide and the row wraps at 4, so after fourteen full tabs a strip of 0.08
    // remains.
    const double x = std::fmod(2 * surfH(r, 9, s) + u, 4) / 0.28;
    const int64_t k = w3TruncI(x);
    const double fx = x - double(k);
    w3RGB C = w3Mix(0.55 * surfH(k, r, s), A, B);
    // Some tabs get a darker lower part, which suggests a second layer.
    if (f < 0.38 && surfH(k, r, s + 3) > 0.45) C = w3Mul(0.74, C);
    if (fx < 0.035) C = w3Mul(0.55, C);
    const double p = surfN(w3TruncI(128 * u), w3TruncI(120 * v), s);
    if (p > 0.92)
      C = w3Add(26, C);
    else if (p < 0.08)
      C = w3Mul(0.7, C);
    C = w3Mul(1 + 0.2 * (surfFbm(16, 4, 3, s + 7, up, v) - 0.5), C);
    if (f < 0.06)
      C = w3Mul(0.55, C);
    else if (f > 0.88)
      C = w3Mul(0.75, C);
    return C;
  };
}

// Shades each tile as a rounded ridge. The sine is 0 at its sides and 1 in the middle, so the mix
// from A to B runs from 0.25 to 0.8. Hashes vary whole tiles, and the bottom and top of each
// course are darkened.
w3BandPainter w3BarrelTile(int64_t courses, int64_t across, int64_t s, w3RGB A, w3RGB B) {
  return [=](double u, double v) {
    const double up = u / 4, t = double(courses) * v, rf = std::floor(t), fv = t - rf;
    const double x = double(across) * up, cf = std::floor(x), fu = x - cf;
    const double q = std::sin(kPi * fu), h = surfH(w3FloorI(cf), w3FloorI(rf), s);
    w3RGB C = w3Mix(0.25 + 0.55 * q * q, A, B);
    C = w3Mul(0.86 + 0.26 * h, C);
    if (h > 0.94) C = w3Mul(0.8, C);
    if (fv < 0.12)
      C = w3Mul(0.62 + 0.38 * fv / 0.12, C);
    else if (fv > 0.9)
      C = w3Mul(0.82, C);
    const double n = surfFbm(8, 2, 3, s + 5, up, v) - 0.5;
    if (surfN(w3TruncI(128 * u), w3TruncI(120 * v), s) > 0.95) C = w3Add(14, C);
    return w3Mul(1 + 0.16 * n, C);
  };
}

w3BandPainter w3Zinc(w3RGB col, int64_t s) {
  return [col, s](double u, double v) {
    // m runs from 0 to 1 across a panel 0.5 wide. The first 0.04 is a light seam and the next 0.03
    // its shadow.
    const double up = u / 4, m = 2 * std::fmod(u, 0.5);
    w3RGB C = col;
    if (m < 0.04)
      C = w3Add(26, col);
    else if (m < 0.07)
      C = w3Mul(0.72, col);
    const double n = surfFbm(32, 1, 3, s, up, v), h = surfH(w3FloorI(2 * u), 0, s);
    return w3Mul(1 + 0.12 * (n - 0.5) + 0.05 * (h - 0.5), C);
  };
}

// Each band's seed is its index plus one, so bands sharing a painter still differ in pattern.
// Bands 0 to 4, 9, 10, 22 and 23 repeat the target colours of the picture table in w3RealSurf;
// change both together to keep the fallback matching.
w3BandPainter w3SurfProcedural(int64_t b) {
  switch (b) {
    case 0: return w3Siding(1, {232, 231, 224});
    case 1: return w3Siding(2, {228, 212, 160});
    case 2: return w3Siding(3, {168, 186, 198});
    case 3: return w3Siding(4, {170, 180, 150});
    case 4: return w3Siding(5, {150, 150, 144});
    case 5: return w3Brick(false, 6, {196, 190, 178}, {150, 62, 46});
    case 6: return w3Brick(false, 7, {170, 164, 152}, {110, 66, 50});
    case 7: return w3Brick(false, 8, {206, 200, 186}, {196, 160, 118});
    case 8: return w3Brick(true, 9, {150, 142, 128}, {140, 70, 50});
    case 9: return w3Stucco(10, {210, 192, 160});
    case 10: return w3Stucco(11, {226, 218, 198});
    case 11: return w3Stone(12, {218, 210, 190});
    case 12: return w3BlockWall(13, {150, 148, 142});
    case 13: return w3Shingles(14, {62, 62, 64}, {92, 88, 84});
    case 14: return w3Shingles(15, {86, 68, 54}, {120, 100, 80});
    case 16: return w3Shingles(17, {108, 108, 106}, {140, 138, 134});
    case 17: return w3Shingles(18, {176, 176, 172}, {206, 204, 198});
    case 18: return w3Shingles(19, {140, 118, 92}, {172, 150, 120});
    case 19: return w3Shingles(20, {128, 54, 42}, {164, 82, 62});
    case 20: return w3BarrelTile(3, 20, 21, {176, 92, 58}, {204, 128, 84});
    case 21: return w3BarrelTile(4, 16, 22, {70, 74, 80}, {104, 110, 118});
    case 22: return w3Stucco(23, {232, 228, 218});
    case 23: return w3Stucco(24, {214, 182, 128});
    case 24: return w3Zinc({126, 134, 142}, 25);
    case 25: return w3Shingles(26, {104, 96, 88}, {136, 126, 114});
    case 26: return w3Shingles(27, {60, 49, 43}, {90, 76, 66});
    case 27: return w3Zinc({198, 202, 204}, 28);
    default: return w3Shingles(16, {92, 98, 104}, {124, 128, 130});  // band 15 and any other index
  }
}

// Any index yields a usable painter: one without a picture falls through to the procedural switch,
// whose default covers indices outside the sheet. A picture that failed to decode takes the same
// path.
w3BandPainter w3SurfBand(int64_t b) {
  if (auto real = w3RealSurf(b)) return *real;
  return w3SurfProcedural(b);
}

}  // namespace ov::tile
