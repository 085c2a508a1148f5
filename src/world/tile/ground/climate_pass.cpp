/*
 * Repaints a tile's ground picture and pixel classes to suit climate, altitude, relief and mapped
 * land use. A cheap test first rejects tiles where none of this would show. Otherwise mapped areas
 * are rasterised into masks, slope data is stored in the ground raster for later users such as
 * lx3Boulders, and each open pixel is recoloured in layers: dryness, high meadow, rock, scree,
 * snow, natural areas, golf. Later layers paint over earlier ones, so their order decides the
 * result.
 */
#include "world/tile/ground/climate_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/climate.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/kit/lonlat.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/slope.h"
#include "world/tile/ground/stages.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

namespace {
// Class 0 means not a painted golf area. The numbers also set the raster order in lx3GroundPass,
// so renumbering changes which area ends up on top.
int passGolfClass(const std::string& k) {
  static const std::map<std::string, int> kGolf = {
      {"course", 1}, {"rough", 2},  {"fairway", 3},      {"driving_range", 3},       {"tee", 4},
      {"green", 5},  {"bunker", 6}, {"water_hazard", 7}, {"lateral_water_hazard", 7}};
  auto it = kGolf.find(k);
  return it == kGolf.end() ? 0 : it->second;
}
// These numbers select the cases of the nat switch in lx3GroundPass; 0 leaves the pixel to the
// climate layers.
int passNaturalClass(const std::string& k) {
  static const std::map<std::string, int> kNat = {{"glacier", 1}, {"bare_rock", 2}, {"scree", 3}, {"sand", 4},
                                                  {"shingle", 5}, {"heath", 6},     {"desert", 7}};
  auto it = kNat.find(k);
  return it == kNat.end() ? 0 : it->second;
}
w3RGB passRGB(double r, double g, double b) { return {r, g, b}; }
w3RGB passOf(const lx3Col& c) { return {c[0], c[1], c[2]}; }

}  // namespace

// True if the tile has mapped areas, or if altitude, climate, dryness or steepness calls for
// repainting. Climate is sampled at the four corners and the centre.
bool lx3TileNeeds(const wtTileIn& t, const lx3Terr& terr, double mpu) {
  if (t.LX && (!t.LX->Nat.empty() || !t.LX->Golf.empty() || !t.LX->Crop.empty() || !t.LX->Piste.empty())) return true;
  double top = 0;
  if (terr.g && !terr.g->h.empty()) top = *std::max_element(terr.g->h.begin(), terr.g->h.end());
  // The tile's highest altitude is used at all five points, so one summit is enough: with a tree
  // line of 2000 m, anything above 1650 m counts.
  const double A = top + t.HMin, E = t.Units * mpu;
  const double pts[5][2] = {{0, 0}, {E, 0}, {0, E}, {E, E}, {E / 2, E / 2}};
  for (const auto& p : pts) {
    const auto [lon, lat] = lx3LonLat(t, mpu, p[0], p[1]);
    const lx3Clim c = lx3ClimAt(lon, lat);
    if (A > c.tree - 350 || A > c.snowW - 200 || c.tundra > 0 || lx3IceCap(lon, lat, A) > 0 ||
        lx3Dry(lon, lat, t.HMin) > 0.05)
      return true;
  }
  float low = 1;
  for (const auto& v : terr.nrm) low = std::min(low, v[1]);
  // A normal with y below 0.82 is a slope of more than about 35°.
  return low < 0.82f;
}

// Finds the centroid of the corner points and the unit direction across their longest spread.
// Points strung along x give (0, 1), so distances measured along it count stripes that run
// lengthwise. An empty outline returns the default axis.
lx3Axis lx3LongAxis(const wtPts& p) {
  lx3Axis a;
  if (p.empty()) return a;
  for (const auto& q : p) a.cx += q[0], a.cz += q[1];
  a.cx /= double(p.size()), a.cz /= double(p.size());
  double sxz = 0, sxx = 0, szz = 0;
  for (const auto& q : p) {
    const double dx = q[0] - a.cx, dz = q[1] - a.cz;
    sxz += dx * dz, sxx += dx * dx, szz += dz * dz;
  }
  const double phi = std::atan2(2 * sxz, sxx - szz) / 2;
  a.px = -std::sin(phi), a.pz = std::cos(phi);
  return a;
}

// Needs a non-empty list. The reference points into axes and holds only while that list is
// unchanged; on a tie the first axis wins.
const lx3Axis& lx3NearestAxis(const std::vector<lx3Axis>& axes, double x, double z) {
  size_t best = 0;
  double bd = INFINITY;
  for (size_t i = 0; i < axes.size(); ++i) {
    const double d = std::hypot(axes[i].cx - x, axes[i].cz - z);
    if (d < bd) bd = d, best = i;
  }
  return axes[best];
}

void lx3GroundPass(const wtTileIn& t, const wtGround& g, wg3Ground& w, double mpu) {
  if (!lx3On(t) || w.S <= 0) return;
  const int64_t S = w.S;
  const size_t NN = size_t(S) * size_t(S);
  if (w.img.Pix.size() < NN * 4 || w.cls.size() < NN || w.rd.size() < NN || w.mask.size() < NN) return;
  const lx3Terr terr = lx3TerrOf(g, t.HMin);
  // Leaves before w.sl is assigned, so a tile that needs no repainting gets no slope data from
  // this pass.
  if (!lx3TileNeeds(t, terr, mpu)) return;
  static const lx3In kNone;
  const lx3In& lx = t.LX ? *t.LX : kNone;

  std::vector<uint8_t> nat(NN, 0), golf(NN, 0), crop(NN, 0);
  for (const auto& a : lx.Nat)
    if (int c = passNaturalClass(a.K)) lx3Raster(nat, S, lx3ToM(a.P, mpu), uint8_t(c), w.px);
  std::vector<lx3Axis> axes;
  // Rasterises by class and not by input order, so a bunker (6) always comes after the green (5)
  // or fairway (3) it lies in.
  for (int c = 1; c <= 7; ++c)
    for (const auto& a : lx.Golf) {
      if (passGolfClass(a.K) != c || a.P.size() < 3) continue;
      const wtPts m = lx3ToM(a.P, mpu);
      lx3Raster(golf, S, m, uint8_t(c), w.px);
      if (c == 3) axes.push_back(lx3LongAxis(m));
    }
  for (const auto& a : lx.Crop) lx3Raster(crop, S, lx3ToM(a.P, mpu), 1, w.px);

  lx3Density dens;  // by the first point of each footprint
  for (const auto& b : t.Bld)
    if (!b.Pts.empty()) dens.add(b.Pts[0][0] * mpu, b.Pts[0][1] * mpu);

  const double half = t.Units * mpu / 2;
  const auto llC = lx3LonLat(t, mpu, half, half);
  const double lonC = llC.first, latC = llC.second;
  const lx3Clim C = lx3ClimAt(lonC, latC);
  w.sl = std::make_shared<lx3Slope>(lx3SlopeOf(terr, C.tree));
  // Null if the slope grid is under 2 samples wide. The loop then skips aspect, scree and snow
  // shift, and shades rock with a plain tint.
  const lx3Slope* sl = w.sl->n >= 2 ? w.sl.get() : nullptr;
  const bool hasPhoto = wta3PhotoOf(t, mpu).has_value();
  const double tx = double(t.X) * w.size, tz = double(t.Y) * w.size;
  // The three noise fields read at every painted pixel, sampled a row at a time.
  const std::array<m3Octaves, 3> fields = {wg3NPlan(2, 3501, 3), wg3NPlan(3, 3502, 14), wg3NPlan(3, 3503, 60)};
  // Pixel centres in world metres divided by the noise period, so the pattern carries on across
  // tile borders.
  std::vector<double> colU(static_cast<size_t>(S));
  for (int64_t c = 0; c < S; ++c) colU[size_t(c)] = (tx + (double(c) + 0.5) / w.px) / kWg3NPeriod;
  std::array<m3FCols, fields.size()> fieldCols;  // every row reads the same columns
  for (size_t f = 0; f < fields.size(); ++f) fieldCols[f] = m3FColsOf(fields[f], colU.data(), size_t(S));

  // Rows run in parallel. Each writes only its own pixels of w.img and w.cls and keeps its own
  // noise buffer; the masks, axes and slope data are shared and must not change inside the loop.
  m3Par(0, S, [&](int64_t r) {
    std::vector<double> rowN;  // nF, nM and nB along the row, made at its first painted pixel
    for (int64_t c = 0; c < S; ++c) {
      const size_t pos = size_t(c) + size_t(S) * size_t(r);
      const uint8_t mk = w.mask[pos];
      // Buildings, water, parks, mask values above 31 and pixels within 0.3 m of the road keep
      // their colour and class.
      if ((mk & (kG3Bld | kG3Water | kG3Park)) || mk > 31 || !(w.rd[pos] > 0.3f)) continue;
      const double x = (double(c) + 0.5) / w.px, z = (double(r) + 0.5) / w.px;
      const double wx = tx + x, wz = tz + z;
      const auto [alt, ny, shade] = terr.at(x, z);
      const double steep = 1 - ny;
      if (rowN.empty()) {
        rowN.resize(fields.size() * size_t(S));
        for (size_t f = 0; f < fields.size(); ++f)
          m3FRow(fields[f], fieldCols[f], wz / kWg3NPeriod, &rowN[f * size_t(S)]);
      }
      // The three fields lie end to end in rowN, S values each: fine, medium and broad noise.
      const double nF = rowN[size_t(c)], nM = rowN[size_t(S + c)], nB = rowN[size_t(2 * S + c)];
      const int k0 = w.cls[pos];
      const bool bu = (k0 == 1 || k0 == 3) && dens.builtUp(x, z);
      int k = k0;
      double nx = 0, nz = 0, foot = 0, curv = 0, sunny = 0, shady = 0;
      if (sl) {
        const auto nv = terr.nAt(x, z);
        nx = nv[0], nz = nv[2];
        const auto sv = sl->at(x, z);
        foot = sv[1], curv = sv[2];
        // The pole-facing part of the normal, with +z pointing south. In the north nz = 0.3 gives
        // pf = -0.3, so sunny is 0.66 and shady 0.
        const double pf = latC < 0 ? nz : -nz;
        sunny = std::clamp(-2.2 * pf, 0.0, 1.0), shady = std::clamp(2.2 * pf, 0.0, 1.0);
      }
      const bool photo = hasPhoto && k0 >= 1 && k0 <= 4;
      uint8_t* px = w.img.Pix.data() + pos * 4;
      const w3RGB P0{double(px[0]), double(px[1]), double(px[2])};
      w3RGB col = P0;

      double dry = lx3Dry(lonC, latC, alt);
      if (sl && dry > 0.02) dry = std::min(1.0, dry + 0.25 * sunny * w3Smooth(0.02, 0.2, dry));
      // Crop pixels of class 0 keep their colour, and built-up ground takes only 35 % of the dry
      // tone.
      if (dry > 0.05 && !(k0 == 0 && crop[pos])) {
        double s = bu ? 0.35 * dry : dry;
        w3RGB tone = w3Mix(w3Smooth(0.5, 0.9, dry), passRGB(150, 144, 108), passRGB(194, 168, 128));
        if (sl) {
          tone = w3Mix(0.6 * sunny * (1 - w3Smooth(0.6, 0.9, dry)), tone, passRGB(170, 150, 100));
          s *= 1 - 0.35 * shady;
        }
        tone = w3Mul(0.12 * nM + 0.92 + 0.05 * (nF - 0.5),
                     w3Mix(0.25 * C.red * w3Smooth(0.5, 0.8, nB), tone, passRGB(158, 102, 74)));
        if (dry > 0.5 && w3Smooth(0.78, 0.84, wg3N(2, 3504, wx, wz, 2.2)) > 0.5)
          tone = w3Mix(0.8, tone, passRGB(96, 98, 72));
        col = w3Mix(0.95 * s, P0, tone);
        if (dry > 0.5 && !bu) k = 0;
      }

      // Fades in around the tree line: for 2000 m it starts at 1940 m and is complete at 2140 m.
      const double a = w3Smooth(C.tree - 60, C.tree + 140, alt);
      if (C.tundra > 0 || a > 0) {
        const double wt = std::max(C.tundra, a);
        w3RGB tone = w3Mix(C.tundra, passRGB(116, 114, 76), passRGB(106, 100, 74));
        tone = w3Mix(0.35 * w3Smooth(0.55, 0.75, nM), tone, passRGB(150, 150, 136));
        col = w3Mix(0.9 * wt, col, w3Mul(0.1 * nM + 0.94, tone));
        if (wt > 0.5) k = 2;
      }

      // Steepness at which rock begins to show: 0.17, about 34°, well below the tree line, falling
      // to 0.12, about 28°, high above it.
      const double th = 0.17 - 0.05 * w3Smooth(C.tree - 200, C.tree + 400, alt);
      double s = std::max(w3Smooth(th, th + 0.07, steep + 0.05 * (nM - 0.5)), 0.55 * a * w3Smooth(0.62, 0.8, nB));
      // The second term adds rock patches above the tree line even on level ground. Pixels that
      // show the photo keep only 35 %, since the picture has its own rock.
      if (photo && sl) s *= 0.35;
      if (s > 0) {
        const w3RGB base = w3Mix(C.red, passRGB(120, 116, 110), passRGB(158, 102, 74));
        w3RGB rock;
        double strength = s;
        if (sl) {
          const double rk = std::max(w3Smooth(th + 0.04, th + 0.3, steep), 0.25);
          rock = w3Mul(0.1 * nM + 0.95,
                       passOf(lx3RockCol(wx, wz, alt, nx, nz, rk, shade, {base.r, base.g, base.b})));
          if (hasPhoto) strength = 0.7 * s;
        } else {
          rock = w3Mul((0.26 * nM + 0.84) * shade,
                       w3Mix(0.5 * w3Smooth(0.4, 0.7, nF), base, passRGB(142, 136, 126)));
        }
        col = w3Mix(strength, col, rock);
        // Classes 7 and 8 match the lawn3_7 and lawn3_8 textures that lx3Boulders gives to grey
        // and red rock.
        if (s > 0.5) k = sl ? (C.red > 0.5 ? 8 : 7) : 0;
      }

      if (sl && foot > 0.05) {
        // The factor 1 - s keeps scree off pixels already covered by rock, and the steepness term
        // keeps it off level ground.
        double u = (1 - s) * foot * w3Smooth(0.012, 0.06, steep) *
                   w3Smooth(0.3, 0.6, foot + 0.6 * (lx3Tongue(wx, wz, alt, nx, nz) - 0.5) + 0.15 * (nF - 0.5)) *
                   (0.55 + 0.45 * w3Smooth(C.tree - 300, C.tree, alt));
        if (photo) u *= 0.35;
        if (u > 0) {
          col = w3Mix(0.95 * u * (hasPhoto ? 0.7 : 1), col, passOf(lx3ScreeCol(wx, wz, shade, C.red)));
          // lx3Boulders reads class 9 as scree and scatters blocks there.
          if (u > 0.5) k = 9;
        }
      }

      const double shift = sl ? lx3SnowShift(nx, nz, latC, curv) : 0;
      // With a snow line of 3000 m, neutral noise and no shift, snow starts at 2850 m and is full
      // at 3250 m. Noise moves this by up to 120 m either way.
      const double sn = w3Smooth(C.snowS - 150, C.snowS + 250, alt + 240 * (nB - 0.5) + shift);
      const double ice = lx3IceCap(lonC, latC, alt);
      // Steep faces hold only 30 % of the snow, while an ice cap covers them regardless of slope.
      const double m = std::max(sn * (1 - 0.7 * w3Smooth(0.25, 0.4, steep)), ice);
      if (m > 0) {
        w3RGB tone = w3Mul(lx3SnowLight(shade) * (0.05 * nF + 0.97), passRGB(236, 240, 246));
        if (ice > 0.5) tone = w3Mix(0.3 * w3Smooth(0.5, 0.7, nM), tone, passRGB(214, 228, 238));
        col = w3Mix(m, col, tone);
        if (m > 0.4) k = 0;
      }

      // Mapped natural areas come after the climate layers and replace their colour. Heath mixes
      // from P0, the colour before this pass, so it drops those layers too.
      switch (nat[pos]) {
        case 1:
          col = std::fabs(std::sin(0.21 * wx + 9 * nB)) < 0.04
                    ? w3Mul(0.7, passRGB(214, 228, 238))
                    : w3Mix(0.4 * nM + 0.5, passRGB(236, 240, 246), passRGB(214, 228, 238));
          col = w3Mul(shade, col), k = 0;
          break;
        case 2:
          col = w3Mul((0.3 * nM + 0.82) * shade, w3Mix(C.red, passRGB(120, 116, 110), passRGB(158, 102, 74)));
          k = 0;
          break;
        case 3: col = w3Mul(shade * (0.3 * nF + 0.8 + 0.1 * nM), passRGB(142, 136, 126)), k = 0; break;
        case 4:
        case 7: col = w3Mul(0.94 + 0.08 * nM + 0.04 * nF, passRGB(212, 194, 150)), k = 0; break;
        case 5: col = w3Mul(0.25 * nF + 0.85, passRGB(150, 146, 138)), k = 0; break;
        case 6: col = w3Mix(0.2, P0, w3Mul(0.2 * nM + 0.9, passRGB(112, 92, 84))), k = 2; break;
        default: break;
      }

      switch (golf[pos]) {
        case 1:
        case 2: col = w3Mix(0.75, col, w3Mul(0.1 * nM + 0.94, passRGB(76, 94, 52))), k = 2; break;
        case 3: {
          double sigma = 1;
          if (!axes.empty()) {
            const lx3Axis& ax = lx3NearestAxis(axes, x, z);
            // Mowing stripes 6 m wide, counted across the nearest fairway. Flooring keeps them
            // alternating through zero: offsets -1 and 7 give odd bands and the lighter tone, 1
            // gives the darker.
            const int64_t q = w3FloorI(((x - ax.cx) * ax.px + (z - ax.cz) * ax.pz) / 6);
            sigma = (q & 1) ? 1 : -1;
          }
          col = w3Mul(1 + 0.075 * sigma + 0.03 * (nF - 0.5), passRGB(84, 132, 56)), k = 0;
          break;
        }
        case 4: col = w3Mul(1.04 + 0.02 * (nF - 0.5), passRGB(90, 140, 62)), k = 0; break;
        case 5: col = w3Mul(1.02 + 0.02 * (nF - 0.5), passRGB(92, 152, 70)), k = 0; break;
        case 6: col = w3Mul(0.96 + 0.06 * nF, passRGB(222, 206, 164)), k = 0; break;
        case 7: col = passRGB(48, 74, 82), k = 0; break;
        default: break;
      }

      px[0] = clampU8(col.r), px[1] = clampU8(col.g), px[2] = clampU8(col.b);
      // Crop forces class 0 whatever the layers chose, though their colour stays.
      w.cls[pos] = uint8_t(crop[pos] ? 0 : k);
    }
  });
  // Must follow the loop, when the classes in w.cls are final.
  w.count();
}

}  // namespace ov::tile
