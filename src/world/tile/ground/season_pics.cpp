// The climate's snow on the fall and winter ground pictures, and the three weather
// pictures ("_snow", "_dust", "_frost") at the fall picture's size.
#include <algorithm>
#include <cmath>
#include <string>

#include "world/tile/kit/ground.h"
#include "world/tile/kit/climate.h"
#include "world/tile/kit/lonlat.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/slope.h"
#include "world/tile/ground/stages.h"
#include "world/tile/ground/terrain.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
void picsPut(uint8_t* p, const w3RGB& c) { p[0] = clampU8(c.r), p[1] = clampU8(c.g), p[2] = clampU8(c.b); }
w3RGB picsGet(const uint8_t* p) { return {double(p[0]), double(p[1]), double(p[2])}; }
}  // namespace

// Blends snow into the fall and winter pictures in place, then adds three weather pictures made
// from the unseasoned one. The three ground pictures must already be in out.texs; if one is
// missing or a size does not fit, it returns without changing anything.
void lx3SeasonPics(const wtTileIn& t, const wtGround& g, wg3Ground& w, wl2Out& out, double mpu) {
  if (!lx3On(t) || w.S <= 0) return;
  const std::string N = groundNameFor(t);
  auto itN = out.texs.find(N), itF = out.texs.find(N + "_fall"), itW = out.texs.find(N + "_winter");
  if (itN == out.texs.end() || itF == out.texs.end() || itW == out.texs.end()) return;
  ddsImage& fall = itF->second;
  ddsImage& winter = itW->second;
  const int b = fall.W;
  const int64_t S = w.S;
  const size_t NN = size_t(S) * size_t(S);
  // The loops below index these buffers directly, so each must cover the whole picture or the
  // whole S by S grid.
  if (b <= 0 || fall.H != b || winter.W != b || winter.H != b || fall.Pix.size() < size_t(b) * size_t(b) * 4 ||
      winter.Pix.size() < fall.Pix.size() || w.rd.size() < NN || w.mask.size() < NN || w.cls.size() < NN)
    return;
  const lx3Terr terr = lx3TerrOf(g, t.HMin);
  const double half = t.Units * mpu / 2;
  const auto llC = lx3LonLat(t, mpu, half, half);
  const double lonC = llC.first, latC = llC.second;
  const lx3Clim C = lx3ClimAt(lonC, latC);
  // The plain picture may be larger than the seasonal ones, so it is reduced to their width before
  // pixels are matched one to one.
  const ddsImage base = wg3Half(itN->second, itN->second.W / b);
  if (base.W != b || base.H != b) return;
  ddsImage snow(b, b), dust(b, b), frost(b, b);
  const lx3Slope* sl = (w.sl && w.sl->n >= 2) ? w.sl.get() : nullptr;
  // Noise is read at positions offset by the tile's index, so patterns continue across tile
  // borders.
  const double tx = double(t.X) * w.size, tz = double(t.Y) * w.size;
  const w3RGB road{176, 178, 182}, roadDust{186, 188, 192}, bldFrost{206, 212, 216}, frostTone{204, 212, 216};

  // Rows run in parallel, and each writes only its own pixels in the five pictures.
  m3Par(0, b, [&](int64_t r) {
    for (int64_t i = 0; i < b; ++i) {
      const double x = (double(i) + 0.5) / b * w.size, z = (double(r) + 0.5) / b * w.size;
      const double wx = tx + x, wz = tz + z;
      // Nearest grid sample for the pixel centre: with S = 512 and b = 1024, column 3 reads 1.75
      // and takes sample 1. The minimum keeps the index inside the grid.
      const size_t pos = std::min(NN - 1, size_t(S) * size_t((double(r) + 0.5) * double(S) / b) +
                                              size_t((double(i) + 0.5) * double(S) / b));
      const auto [alt, ny, shade] = terr.at(x, z);
      const double steep = 1 - ny;
      const double nB = wg3N(3, 3503, wx, wz, 60), nM = wg3N(3, 3502, wx, wz, 14), nD = wg3N(2, 3511, wx, wz, 5);
      const double flat = 1 - 0.7 * w3Smooth(0.25, 0.4, steep);
      double shift = 0, crag = 0;
      if (sl) {
        const auto nv = terr.nAt(x, z);
        shift = lx3SnowShift(nv[0], nv[2], latC, sl->at(x, z)[2]);
        crag = w3Smooth(0.28, 0.55, steep);
      }
      const double ice = lx3IceCap(lonC, latC, alt);
      const double d = w.rd[pos];
      const uint8_t mk = w.mask[pos];
      const int k = w.cls[pos];
      const bool blocked = mk & (kG3Water | kG3Sea);
      const w3RGB snowTone = w3Mul(lx3SnowLight(shade), w3RGB{236, 240, 246});
      const size_t o = (size_t(r) * size_t(b) + size_t(i)) * 4;
      const w3RGB P = picsGet(base.Pix.data() + o);

      for (ddsImage* pic : {&fall, &winter}) {
        const double line = pic == &fall ? C.snowF : C.snowW;
        // Snow fades in from 150 below the snow line to 250 above it, with noise moving the height
        // by up to 120 for values from 0 to 1. For a line at 1000 the ramp runs from 850 to 1250.
        // Steep ground keeps 30 percent, but ice cover is not reduced by slope.
        double m = std::max(w3Smooth(line - 150, line + 250, alt + 240 * (nB - 0.5) + shift) * flat, ice);
        if (m > 0 && !blocked && d > 0.3) {
          if (k == 4) m *= 0.6;
          uint8_t* q = pic->Pix.data() + o;
          picsPut(q, w3Mix(m, picsGet(q), snowTone));
        }
      }

      // All three start as the plain pixel, so blocked pixels keep it, and frost leaves pixels
      // with d up to 0.3 unchanged.
      w3RGB sC = P, dC = P, fC = P;
      if (blocked) {
      } else if (d <= 0.3) {
        sC = w3Mix(0.45, P, road), dC = w3Mix(0.15, P, roadDust);
      } else if (mk & kG3Bld) {
        sC = w3Mix(0.85, P, snowTone), dC = w3Mix(0.45, P, snowTone), fC = w3Mix(0.25, P, bldFrost);
      } else {
        const double s = (0.03 * nM + 0.97) * (k == 4 ? 0.62 : 0.94) * (1 - 0.5 * crag);
        double u = w3Smooth(0.35, 0.6, 0.7 * nD + 0.3 * nM) * flat * (1 - 0.4 * crag);
        if (k == 4) u *= 0.5;
        // Frost is stronger on greener pixels: green 7 above the larger of red and blue gives 0.25
        // + 0.15 = 0.4, before the noise factor.
        const double f = (0.2 * nD + 0.9) * (0.25 + 0.3 * std::clamp((P.g - std::max(P.r, P.b)) / 14, 0.0, 1.0));
        sC = w3Mix(s, P, snowTone), dC = w3Mix(0.25 + 0.55 * u, P, snowTone), fC = w3Mix(f, P, frostTone);
      }
      for (auto [pic, c] : {std::pair{&snow, sC}, std::pair{&dust, dC}, std::pair{&frost, fC}}) {
        uint8_t* q = pic->Pix.data() + o;
        picsPut(q, c);
        q[3] = 255;
      }
    }
  });
  // Stored only after the last use of the references into out.texs.
  out.texs[N + "_snow"] = std::move(snow);
  out.texs[N + "_dust"] = std::move(dust);
  out.texs[N + "_frost"] = std::move(frost);
}

}  // namespace ov::tile
