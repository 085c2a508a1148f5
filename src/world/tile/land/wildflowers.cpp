#include "world/tile/land/wildflowers.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/kit/lonlat.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

wf3Palette wf3Region(double lon, double lat) {
  if (lon < -107) return {{{245, 140, 30}, {112, 92, 200}, {250, 196, 40}}};
  if (lat < 37 && lon < -94) return {{{58, 78, 190}, {222, 84, 52}, {236, 236, 228}}};
  if (lat < 37) return {{{244, 204, 40}, {222, 124, 184}, {238, 238, 230}}};
  if (lon < -82) return {{{238, 180, 30}, {182, 100, 172}, {122, 152, 222}}};
  return {{{242, 242, 234}, {122, 152, 222}, {246, 220, 60}}};
}

ddsImage wf3Texture(const wf3Palette& pal, int season) {
  ddsImage img(256, 256);
  static const double kBase[3][3] = {{74, 98, 52}, {132, 120, 74}, {118, 106, 86}};
  const double* base = kBase[std::clamp(season, 0, 2)];
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const double k = 1 + (w3Fbm(8, 8, 3, 6201, x / 256.0, y / 256.0) - 0.5) * 0.25;
      double c[3] = {base[0] * k, base[1] * k, base[2] * k};
      const int cx = x / 5, cy = y / 5;
      const int dx = x - 5 * cx - 2, dy = y - 5 * cy - 2;
      if (w3Hash1(cx, cy, 6202) < 0.11 && dx * dx + dy * dy <= 2.5) {
        if (season == 1) {
          c[0] = 88, c[1] = 70, c[2] = 46;
        } else if (season == 2) {
          for (int q = 0; q < 3; ++q) c[q] = base[q] * 0.8;
        } else {
          const size_t j = size_t(std::min(2, int(3 * w3Hash1(cx, cy, 6203))));
          const double m = 0.9 + 0.2 * w3Hash1(cx, cy, 6204);
          for (int q = 0; q < 3; ++q) c[q] = pal[j][size_t(q)] * m;
        }
      }
      uint8_t* p = img.at(x, y);
      p[0] = clampU8(c[0]), p[1] = clampU8(c[1]), p[2] = clampU8(c[2]), p[3] = 255;
    }
  return img;
}

namespace {
bool wfCountryKind(const std::string& k) {
  static const std::set<std::string> kKinds = {"motorway", "trunk", "primary", "secondary", "tertiary", "unclassified"};
  return kKinds.count(k) > 0;
}
bool wfWaterNear(const wtTileIn& t, double mpu, wl2P a, wl2P b) {
  for (const auto& w : t.WaterL) {
    if (w.Line == 1 || w.Pts.size() < 3) continue;
    std::vector<w3V2> poly;
    poly.reserve(w.Pts.size());
    for (const auto& p : w.Pts) poly.push_back({p[0] * mpu, p[1] * mpu});
    if (w3Inside(poly, a[0], a[1]) || w3Inside(poly, b[0], b[1])) return true;
  }
  return false;
}
}  // namespace

void w3St::wildflowers() {
  if (!t || !g || !get || !out || t->detail() < 3) return;
  auto mesh = get("wildflowers3", "wflower3.dds", "0.12 1 0", false, false, 400);
  double total = 0;
  auto pointOK = [&](wl2P p) {
    if (p[0] < 1 || p[1] < 1 || p[0] > size - 1 || p[1] > size - 1) return false;
    const auto [ok, q] = pushOffRoads(0.3, p);
    if (!ok || std::hypot(q[0] - p[0], q[1] - p[1]) > 0.05) return false;
    if (bldNear([&](const w3Bl& b) { return w3Inside(b.poly, p[0], p[1]) || w3PolyDist(b.poly, p) < 1; }, 3, p))
      return false;
    if (photo) {
      const auto c = photo->at(p[0], p[1]);
      if (c.found) {
        const wta3RGB tc = wta3Tone(c.r, c.g, c.b);
        if (wta3Kind(tc.r, tc.g, tc.b).cls == 4 || wta3PixClass(c.r, c.g, c.b) == 1) return false;
      }
    }
    return true;
  };
  // The sample tests only read the street state: they are made side by side, one road
  // side a job, and the strips then laid in road order up to the metres cap.
  struct Side {
    size_t i;
    double side;
    std::vector<char> ok;  // per sample, s = 1, 3, 5, ...
  };
  std::vector<Side> sides;
  for (size_t i = 0; i < rds.size(); ++i) {
    const w3Rd& rd = *rds[i];
    if (rd.town || rd.l.brid || rd.l.layer != 0 || !wfCountryKind(rd.kind) || !(rd.length >= 30)) continue;
    for (double side : {-1.0, 1.0}) sides.push_back({i, side, {}});
  }
  auto sampleAt = [&](size_t i, double side, double s) {
    const w3EdgeAt e = rds[i]->edge(s, side);
    return std::pair{wl2P{e.p[0] + 1.5 * e.o[0], e.p[1] + 1.5 * e.o[1]}, wl2P{e.p[0] + 5 * e.o[0], e.p[1] + 5 * e.o[1]}};
  };
  m3Par(0, int64_t(sides.size()), [&](int64_t k) {
    Side& sd = sides[size_t(k)];
    const size_t i = sd.i;
    for (double s = 1; s < rds[i]->length - 1; s += 2) {
      const double f = m3F(2, 6205, 131 * double(i) + s + 57 * sd.side, 7 * double(i), 16777216, 16777216, 30);
      const auto [A, B] = sampleAt(i, sd.side, s);
      sd.ok.push_back(f > 0.56 && pointOK(A) && pointOK(B) && !wfWaterNear(*t, mpu, A, B));
    }
  });
  for (const Side& sd : sides) {
    bool prev = false;
    uint32_t pa = 0, pb = 0;
    size_t j = 0;
    for (double s = 1; s < rds[sd.i]->length - 1 && total < kWf3MaxMetres; s += 2, ++j) {
      if (!sd.ok[j]) {
        prev = false;
        continue;
      }
      const auto [A, B] = sampleAt(sd.i, sd.side, s);
      const uint32_t ia = uint32_t(mesh->addVert({float(A[0]), float(g->at(A[0], A[1]) + 0.04), float(A[1])}, {0, 1, 0},
                                                 {float(0.25 * s), 0}));
      const uint32_t ib = uint32_t(mesh->addVert({float(B[0]), float(g->at(B[0], B[1]) + 0.04), float(B[1])}, {0, 1, 0},
                                                 {float(0.25 * s), 0.875f}));
      if (prev) {
        wsQuadUp(*mesh, pa, pb, ib, ia);
        total += 2;
      }
      prev = true, pa = ia, pb = ib;
    }
  }
  if (total <= 0) return;
  const auto [lon, lat] = lx3LonLat(*t, mpu, size / 2, size / 2);
  const wf3Palette pal = wf3Region(lon, lat);
  out->texs["wflower3"] = wf3Texture(pal, 0);
  out->texs["wflower3_fall"] = wf3Texture(pal, 1);
  out->texs["wflower3_winter"] = wf3Texture(pal, 2);
  count("wildflowers (m)", int64_t(total));
}

}  // namespace ov::tile
