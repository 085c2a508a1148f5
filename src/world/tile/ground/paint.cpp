// The ground painting of a detail-3 tile: feature masks, road distances, tree shade and
// a colour and ground class per pixel from the Hub picture, the map and the photo.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "world/tile/ground/coast.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/noise_octaves.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

namespace {
constexpr double kPaintPeriod = 16777216;
// How far from a house (metres) its yard's lawn reaches where no photo says otherwise.
constexpr double kYardReach = 4;
using PV3 = wg3RGBd;
PV3 pLerp(PV3 p, PV3 q, double k) { return {p.r + (q.r - p.r) * k, p.g + (q.g - p.g) * k, p.b + (q.b - p.b) * k}; }
PV3 pMul(PV3 p, double k) { return {p.r * k, p.g * k, p.b * k}; }
PV3 pPal(int c) {
  const auto& i = wg3Class(c);
  return {i.r, i.g, i.b};
}
std::vector<std::array<double, 2>> pScaled(const wtPts& p, double mpu) {
  std::vector<std::array<double, 2>> o;
  o.reserve(p.size());
  for (const auto& q : p) o.push_back({q[0] * mpu, q[1] * mpu});
  return o;
}

// The working planes of the rows j0 .. j1 − 1 of the raster; index 0 is pixel (0, j0).
struct PlaneRows {
  int64_t j0 = 0, j1 = 0;
  int32_t* owner = nullptr;
  float *dx = nullptr, *dz = nullptr, *sec = nullptr, *sdx = nullptr, *sdz = nullptr, *verge = nullptr, *ring = nullptr;
  PlaneRows(wg3PaintPlanes& p, size_t at, int64_t a, int64_t b)
      : j0(a), j1(b), owner(p.owner.data() + at), dx(p.dx.data() + at), dz(p.dz.data() + at), sec(p.sec.data() + at),
        sdx(p.sdx.data() + at), sdz(p.sdz.data() + at), verge(p.verge.data() + at), ring(p.ring.data() + at) {}
};

// Road distances, directions and verge wear of the rows of pl. Each pixel sees the
// roads and their segments in input order whichever rows are painted together, so the
// planes do not depend on how the rows are split. mid[i] is the centre of pixel column
// (or row) i in metres.
void pPaintRoads(const wtTileIn& t, wg3Ground& g, const PlaneRows& pl, const std::vector<double>& mid, double mpu) {
  const int64_t S = g.S;
  const auto cl = [&](double v) { return std::clamp<int64_t>(w3TruncI(v * g.px), 0, S - 1); };
  std::vector<float> rowM(size_t(S) + 1);  // a row's distances to the segment, less the half width
  for (size_t ri = 0; ri < t.Roads.size(); ++ri) {
    const auto& r = t.Roads[ri];
    if (!wg3RoadPainted(r)) continue;
    const double c = wg3PathKind(r.Kind) ? 0.9
                     : (r.Sidewalk != 0 || r.Kind == "motorway" || r.Kind == "trunk" || r.Kind == "motorway_link")
                         ? 0
                         : 0.55;
    const double w = r.Width / 2, H = 9 + w;
    for (size_t s = 0; s + 1 < r.Pts.size(); ++s) {
      const double ax = r.Pts[s][0] * mpu, az = r.Pts[s][1] * mpu, bx = r.Pts[s + 1][0] * mpu, bz = r.Pts[s + 1][1] * mpu;
      const int64_t z0 = std::max(pl.j0, cl(std::min(az, bz) - H)), z1 = std::min(pl.j1 - 1, cl(std::max(az, bz) + H));
      if (z0 > z1) continue;
      const double len = std::hypot(bx - ax, bz - az);
      if (!(len > 0.000001)) continue;
      const double dux = (bx - ax) / len, duz = (bz - az) / len;
      const float ux = float(dux), uz = float(duz);
      const int64_t x0 = cl(std::min(ax, bx) - H), x1 = cl(std::max(ax, bx) + H);
      for (int64_t j = z0; j <= z1; ++j) {
        // A pixel farther than H from the segment's line is farther than H from the
        // segment (M >= 9): the row's columns are cut to the line's band, a pixel wider
        // on each side so that rounding cannot drop one. Roads near the x axis keep the
        // box, which is tight for them.
        int64_t i0 = x0, i1 = x1;
        if (std::abs(duz) > 0.001) {
          const double c = ax + (mid[size_t(j)] - az) * dux / duz, h = H / std::abs(duz);
          const double lo = (c - h) * g.px - 1.5, hi = (c + h) * g.px + 0.5;
          if (lo <= hi) i0 = std::max(x0, w3FloorI(lo)), i1 = std::min(x1, w3FloorI(hi) + 1);
        }
        // Likewise along the segment: a pixel whose foot on the line lies farther than H
        // before its start or past its end is farther than H from it. This trims the
        // corners of the box that the band keeps for slanted segments.
        if (std::abs(dux) > 0.001) {
          const double e = (mid[size_t(j)] - az) * duz;
          const double xa = ax + (-H - e) / dux, xb = ax + (len + H - e) / dux;
          const double lo = std::min(xa, xb) * g.px - 1.5, hi = std::max(xa, xb) * g.px + 0.5;
          if (lo <= hi) i0 = std::max(i0, w3FloorI(lo)), i1 = std::min(i1, w3FloorI(hi) + 1);
        }
        // The distances first, in a loop without branches that keeps the divider busy;
        // then the updates of the pixels within reach.
        const double z = mid[size_t(j)];
        for (int64_t i = i0; i <= i1; ++i) rowM[size_t(i - i0)] = float(wg3SegDist(mid[size_t(i)], z, ax, az, bx, bz) - w);
        for (int64_t i = i0; i <= i1; ++i) {
          const size_t k = size_t(i) + size_t(j) * size_t(S), q = k - size_t(pl.j0) * size_t(S);
          const float M = rowM[size_t(i - i0)];
          if (!(M < 9)) continue;
          if (c > 0 && M >= 0 && M < 1.2)
            pl.verge[q] = float(std::max(double(pl.verge[q]), (1 - w3Smooth(0.15, 1.1, M)) * c));
          if (pl.owner[q] == int32_t(ri)) {
            if (M < g.rd[k]) g.rd[k] = M, pl.dx[q] = ux, pl.dz[q] = uz;
          } else if (M < g.rd[k]) {
            pl.sec[q] = g.rd[k], pl.sdx[q] = pl.dx[q], pl.sdz[q] = pl.dz[q];
            g.rd[k] = M, pl.dx[q] = ux, pl.dz[q] = uz, pl.owner[q] = int32_t(ri);
          } else if (M < pl.sec[q]) {
            pl.sec[q] = M, pl.sdx[q] = ux, pl.sdz[q] = uz;
          }
        }
      }
    }
  }
}

// Tree shade and the tree ring of the rows of pl: the largest of every tree's, so the
// order of the trees does not matter.
void pPaintTrees(const wtTileIn& t, wg3Ground& g, const PlaneRows& pl, const std::vector<double>& mid, double mpu) {
  const int64_t S = g.S;
  const auto cl = [&](double v) { return std::clamp<int64_t>(w3TruncI(v * g.px), 0, S - 1); };
  for (const auto& tr : t.Trees) {
    if (tr.size() < 3) continue;
    const double x = tr[0] * mpu, z = tr[1] * mpu;
    if (!std::isfinite(x) || !std::isfinite(z)) continue;
    const double r = std::clamp(0.35 * tr[2], 1.5, 7.0), E = 1.3 * r + 3;
    if (x + E < 0 || z + E < 0 || x - E > g.size || z - E > g.size) continue;
    const int64_t j0 = std::max(pl.j0, cl(z - E)), j1 = std::min(pl.j1 - 1, cl(z + E));
    for (int64_t j = j0; j <= j1; ++j)
      for (int64_t i = cl(x - E); i <= cl(x + E); ++i) {
        const size_t k = size_t(i) + size_t(j) * size_t(S), q = k - size_t(pl.j0) * size_t(S);
        const double d = std::hypot(mid[size_t(i)] - x, mid[size_t(j)] - z);
        if (d >= E) continue;  // both weights are 0 from E on
        g.shade[k] = float(std::max(double(g.shade[k]), 1 - w3Smooth(0.5 * r, 1.15 * r, d)));
        pl.ring[q] = float(std::max(double(pl.ring[q]), 1 - w3Smooth(1.1 * r + 1, E, d)));
      }
  }
}
}  // namespace

bool wg3FootWay(const std::string& k) {
  return k == "footway" || k == "path" || k == "cycleway" || k == "bridleway" || k == "pedestrian" || k == "steps";
}

bool wg3PathKind(const std::string& k) { return wg3FootWay(k) || k == "track"; }

bool wg3RoadPainted(const wtRoadIn& r) {
  return r.Pts.size() >= 2 && r.Width > 0 && r.Width <= 60 && r.Bridge != 1 && r.Layer == 0;
}

wg3Ground wg3Paint(const wtTileIn& t, const ddsImage& picture, int S, double mpu, wg3PaintPlanes* keep) {
  const double edge = t.Units * mpu;
  wg3Ground g = wg3Ground::make(S, edge);
  if (g.S <= 0 || !(edge > 0)) return g;
  g.ox = double(t.X) * edge, g.oz = double(t.Y) * edge, g.oy = t.HMin;
  for (const auto& b : t.Bld) g.fill(pScaled(b.Pts, mpu), kG3Bld);
  for (const auto& w : t.Water) g.fill(pScaled(w.Pts, mpu), kG3Water);
  for (const auto& w : t.WaterL) {
    if (w.Line == 1)
      g.line(pScaled(w.Pts, mpu), kG3Water, std::max(1.0, w.W / 2));
    else
      g.fill(pScaled(w.Pts, mpu), kG3Water);
  }
  for (const auto& p : t.Park)
    if (p.Kind != "underground") g.fill(pScaled(p.Pts, mpu), kG3Park);
  for (const auto& gr : t.Green) {
    if (gr.K != "pitch" || gr.Pts.size() < 3 || beachSports().count(gr.S)) continue;
    g.fill(pScaled(gr.Pts, mpu), hardCourtSports().count(gr.S) ? kG3Court : kG3Pitch);
  }
  const bool coast = wg3CoastMasks(t, g, mpu);
  const auto waterD = wg3WaterDist(g);
  const auto seaD = coast ? wg3SeaDist(g) : std::nullopt;
  const bool gravelVerge = t.Style && t.Style->Verge == "gravel";
  const std::optional<wta3Photo> photo = wta3PhotoOf(t, mpu);
  // Without an aerial photo to say what lies beside a house, its yard is lawn, as a road's
  // verge is: else the ground whose colour the Hub's picture does not make grass shows bare
  // between a row's last house and the sidewalk, and in the gaps between houses.
  const auto yardD = photo ? std::nullopt : wg3BuildingDist(g);
  const double picX = double(picture.W) / edge, picZ = double(picture.H) / edge;
  const PV3 P1 = pPal(1), P2 = pPal(2), P3 = pPal(3), P4 = pPal(4), P5 = pPal(5);
  const double X0 = double(t.X) * edge, Z0 = double(t.Y) * edge;

  // The seven noise fields of the colours, their octaves planned once.
  const std::array<m3Octaves, 7> fields = {
      m3FPlan(3, 3001, kPaintPeriod, kPaintPeriod, 55), m3FPlan(3, 3002, kPaintPeriod, kPaintPeriod, 18),
      m3FPlan(2, 3003, kPaintPeriod, kPaintPeriod, 6),  m3FPlan(2, 3004, kPaintPeriod, kPaintPeriod, 1.2),
      m3FPlan(3, 3005, kPaintPeriod, kPaintPeriod, 9),  m3FPlan(2, 3006, kPaintPeriod, kPaintPeriod, 2.5),
      m3FPlan(2, 3007, kPaintPeriod, kPaintPeriod, 3)};

  // The rows go in bands of kBand: each band paints its roads and trees into its own
  // planes (the kept ones when asked for) and then its pixels.
  constexpr int64_t kBand = 16;
  const size_t n = size_t(g.S) * size_t(g.S);
  if (keep) *keep = wg3PaintPlanes(n);
  // The pixel centres in metres along either axis, and the noise coordinate U of each column.
  std::vector<double> mid(size_t(g.S)), colU(size_t(g.S));
  for (int64_t i = 0; i < g.S; ++i) mid[size_t(i)] = (double(i) + 0.5) / g.px;
  for (int64_t i = 0; i < g.S; ++i) colU[size_t(i)] = (X0 + mid[size_t(i)]) / kPaintPeriod;
  std::array<m3FCols, fields.size()> fieldCols;  // every row reads the same columns
  for (size_t f = 0; f < fields.size(); ++f) fieldCols[f] = m3FColsOf(fields[f], colU.data(), size_t(g.S));
  // The verge's field (6) and the corner's (7) count only where a pixel has verge wear or
  // lies in a corner between two roads, few of them: there they are taken pixel by pixel
  // (m3FAt gives the row's values), elsewhere not at all. A pixel without them reads the
  // verge's as 0 times the field, which is 0 only for a field that is a number: so this
  // holds for coordinates small enough that every field surely is one (any real tile).
  constexpr size_t kRowFields = 5;
  constexpr double kLazyReach = 1e6;
  bool lazyCols = true;
  for (const double u : colU) lazyCols = lazyCols && std::fabs(u) < kLazyReach;
  m3Par(0, (g.S + kBand - 1) / kBand, [&](int64_t band) {
    const int64_t j0 = band * kBand, j1 = std::min<int64_t>(g.S, j0 + kBand);
    const size_t at = size_t(j0) * size_t(g.S);
    wg3PaintPlanes own(keep ? 0 : size_t(j1 - j0) * size_t(g.S));
    const PlaneRows pl = keep ? PlaneRows(*keep, at, j0, j1) : PlaneRows(own, 0, j0, j1);
    pPaintRoads(t, g, pl, mid, mpu);
    pPaintTrees(t, g, pl, mid, mpu);
    std::vector<double> rowF(fields.size() * size_t(g.S));  // the fields' values along the row
    for (int64_t j = j0; j < j1; ++j) {
      const double V = (Z0 + mid[size_t(j)]) / kPaintPeriod;
      const bool lazy = lazyCols && std::fabs(V) < kLazyReach;
      for (size_t f = 0; f < (lazy ? kRowFields : fields.size()); ++f)
        m3FRow(fields[f], fieldCols[f], V, &rowF[f * size_t(g.S)]);
      for (int64_t i = 0; i < g.S; ++i) {
        const size_t k = size_t(i) + size_t(j) * size_t(g.S), kq = k - at;
        const double x = mid[size_t(i)], z = mid[size_t(j)], l = g.rd[k];
        const double X = X0 + x, Z = Z0 + z;
        const uint8_t m = g.mask[k];
        const auto F = [&](size_t f) { return rowF[f * size_t(g.S) + size_t(i)]; };
        const double F1 = F(0), F2 = F(1), F3 = F(2), F4 = F(3), F5 = F(4);
        const auto F67 = [&](size_t f) { return lazy ? m3FAt(fields[f], colU[size_t(i)], V) : F(f); };
        const PV3 pic = wg3Bilinear(picture, x * picX, z * picZ);
        const double R = pic.r, G = pic.g, B = pic.b;
        const double luma = 0.299 * R + 0.587 * G + 0.114 * B;
        const double mx = std::max({R, G, B}), mn = std::min({R, G, B});
        const double sat = mx > 0 ? (mx - mn) / mx : 0;
        double h = std::clamp((G - std::max(R, B)) / 14, 0.0, 1.0);
        double v = 0;
        if (l > 0 && l < 2.4 && !gravelVerge) v = 1 - w3Smooth(1.8, 2.4, l), h = std::max(h, v);
        if (yardD && (*yardD)[k] > 0 && (*yardD)[k] < kYardReach) {
          const double y = 1 - w3Smooth(kYardReach - 0.6, kYardReach, (*yardD)[k]);
          v = std::max(v, y), h = std::max(h, y);
        }
        if (!(m & kG3Park)) h = std::max(h, w3Smooth(8, 18, R - B) * (1 - w3Smooth(62, 92, luma)) * 0.9);
        if ((m & (kG3Bld | kG3Water)) || l <= 0) h = 0;
        double td = 1 - w3Smooth(70, 94, luma);
        double gw = w3Smooth(30, 42, G - R) * (1 - td);
        double u = (1 - gw) * (1 - td) * (1 - w3Smooth(0.36, 0.42, sat));
        const double q = pl.ring[kq] > 0 ? pl.ring[kq] : 0;
        if (q > 0) u = u + td * q, td = td * (1 - q);
        if (v > 0) u = u * (1 - v) + v, td = td * (1 - v), gw = gw * (1 - v);
        const double rest = std::max(0.0, 1 - td - gw - u);
        double bb = std::clamp(luma / std::max(1.0, 128 * u + 120 * gw + 62 * td + 114 * rest), 0.82, 1.15);
        bb = (bb - 1) * (1 - q) + 1;
        PV3 cr = pLerp(P1, P2, 0.15 + 0.7 * w3Smooth(0.3, 0.7, F1));
        cr = pLerp(cr, pMul(P2, 1.04), 0.35 * w3Smooth(0.58, 0.72, F2));
        cr = pLerp(cr, P5, 0.5 * w3Smooth(0.72, 0.8, F5));
        const PV3 cp = pLerp(P1, P2, 0.35 * w3Smooth(0.45, 0.7, F1));
        const double sgn = (w3FloorI(x / 2) % 2 != 0) ? -1 : 1;
        const PV3 cg = pMul(P3, 1 + 0.03 * sgn);
        PV3 mix{cp.r * u + cr.r * rest + cg.r * gw + P4.r * td, cp.g * u + cr.g * rest + cg.g * gw + P4.g * td,
               cp.b * u + cr.b * rest + cg.b * gw + P4.b * td};
        mix = pMul(mix, (1 + 0.12 * (F3 - 0.5) + 0.06 * (F4 - 0.5)) * bb);
        if (g.shade[k] > 0) mix = pLerp(mix, pMul(P4, 0.9 * (1 + 0.2 * (F4 - 0.5))), 0.8 * g.shade[k]);
        const float verge = pl.verge[kq];
        double w = lazy && verge == 0 ? 0.0 : w3Smooth(0.3, 0.6, F67(5)) * verge;
        const double s2 = pl.sec[kq];
        if (l > 0 && s2 < 5 && std::abs(double(pl.dx[kq]) * pl.sdz[kq] - double(pl.dz[kq]) * pl.sdx[kq]) > 0.5) {
          const double cw = (1 - w3Smooth(1.5, 5, std::max(l, s2))) * w3Smooth(0.35, 0.55, F67(6));
          g.corner[k] = float(cw);
          w = std::max(w, 0.9 * cw);
        }
        const double f = 1 + 0.15 * (F4 - 0.5);
        if (w > 0) mix = pLerp(mix, pMul(P5, f), 0.85 * w);
        // Coast and shore inputs. The shore tint reads the water plane wherever it exists,
        // so inland water gets its banks on tiles without a coast too.
        const double water = waterD ? double((*waterD)[k]) : 6;
        double sea = 24;
        bool band = false;
        if (coast) {
          sea = seaD ? double((*seaD)[k]) : 24;
          band = m >= 32 || sea < 7;
        }
        const bool shore = waterD && !(m & kG3Bld) && (l > 0 || (m & kG3Water)) && m < 32;
        PV3 col;
        bool isCoast = false;
        int cls = 0;
        const bool onlyPitch = (m & ~kG3Pitch) == 0;
        if (photo) {
          const PV3 pp = wg3Bilinear(*photo->img, x * photo->px, z * photo->px);
          wta3RGB tc = wta3Tone(pp.r, pp.g, pp.b);
          wta3Class kd = wta3Kind(tc.r, tc.g, tc.b);
          if ((m & (kG3Bld | kG3Water)) || l <= 0)
            kd = {};
          else
            tc = wta3Ground(X, Z, tc);
          col = {tc.r, tc.g, tc.b};
          if (w > 0 && kd.cls != 0) col = pLerp(col, pMul(P5, f), 0.6 * w);
          if (shore) col = wg3Shore(water, F4, F3, col);
          if (band) {
            auto cc = wg3Coast(m, true, sea, water, l, X, Z, F4, F3, F1, col);
            col = cc.c, isCoast = cc.coast;
          }
          cls = (kd.weight >= 0.5 && onlyPitch && kd.cls != 5) ? kd.cls : 0;
        } else {
          const auto blend = [&](double a, double mv) { return (a + (luma - a) * 0.18) + (mv - (a + (luma - a) * 0.18)) * h; };
          col = {blend(R, mix.r), blend(G, mix.g), blend(B, mix.b)};
          if (shore) col = wg3Shore(water, F4, F3, col);
          if (band) {
            auto cc = wg3Coast(m, false, sea, water, l, X, Z, F4, F3, F1, col);
            col = cc.c, isCoast = cc.coast;
          }
          if (h >= 0.5 && onlyPitch)
            cls = td > 0.5 ? 4 : gw > 0.5 ? 3 : u > 0.5 ? 1 : w3Smooth(0.3, 0.7, F1) > 0.5 ? 2 : 1;
        }
        uint8_t* o = g.img.at(int(i), int(j));
        o[0] = clampU8(col.r), o[1] = clampU8(col.g), o[2] = clampU8(col.b), o[3] = 255;
        if (waterD ? (water < 1 || isCoast) : isCoast) cls = 0;
        if (m & kG3Court) cls = 0;
        if (m & kG3Pitch) cls = (cls >= 1 && cls <= 4) ? 3 : 0;
        g.cls[k] = uint8_t(cls);
      }
    }
  });
  g.count();
  return g;
}

}  // namespace ov::tile
