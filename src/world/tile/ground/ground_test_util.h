// Small ground worlds for the ground-stage tests: a flat tile (one input unit is one
// metre unless mpu says otherwise), a uniform Hub picture, and rasters set by hand.
#pragma once
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "base/base64.h"
#include "base/jpeg_writer.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/cover.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/raster.h"
#include "world/tile/ground/seasons.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/stage_types.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile::testutil {

// A w × h picture of one colour.
inline ddsImage flatPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  ddsImage p(w, h);
  for (size_t k = 0; k < p.Pix.size(); k += 4) p.Pix[k] = r, p.Pix[k + 1] = g, p.Pix[k + 2] = b, p.Pix[k + 3] = 255;
  return p;
}
// The base64 JPEG of a picture, as the tile input carries it.
inline std::string jpegText(const ddsImage& p) { return base64Encode(encodeJPEG(p.W, p.H, p.Pix, 90)); }

struct GroundWorld {
  wtTileIn t;
  wtGround g;
  wl2Out out;
  int64_t ids = 0;
  NewMeshFn newMesh;
  explicit GroundWorld(double edge = 256, int64_t n = 2, double y = 0) {
    t.V = 2, t.Z = 15, t.X = 3, t.Y = 5, t.Units = edge, t.N = n, t.Detail = 3, t.DetailSet = true;
    g.n = n, g.cell = edge / double(n - 1), g.h.assign(size_t(n * n), y);
    newMesh = [this](const std::string& nm) { return std::make_shared<wsMesh>(nm, ++ids); };
    out.newMesh = newMesh;
  }
  wtRoadIn& road(const std::string& kind, wtPts pts, double w) {
    wtRoadIn r;
    r.Kind = kind, r.Width = w, r.Pts = std::move(pts);
    r.Y.assign(r.Pts.size(), 0);
    t.Roads.push_back(r);
    return t.Roads.back();
  }
  static wtPts rect(double x0, double z0, double x1, double z1) { return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}}; }
};

// Moves a zoom-15 tile so that its north-west corner lies at or just east and south of (lon, lat).
inline void placeTile(wtTileIn& t, double lon, double lat) {
  const double n = std::ldexp(1.0, 15), r = lat * M_PI / 180;
  t.Z = 15;
  t.X = int64_t(std::floor((lon + 180) / 360 * n));
  t.Y = int64_t(std::floor((1 - std::asinh(std::tan(r)) / M_PI) / 2 * n));
}

// A raster of class c everywhere, clear of roads and features.
inline wg3Ground classRaster(int S, double size, int c) {
  wg3Ground w = wg3Ground::make(S, size);
  std::fill(w.cls.begin(), w.cls.end(), uint8_t(c));
  return w;
}

// A lawn raster of S pixels under the world's roads on the ground (one unit a metre): their
// distances painted as the painting measures them, round past every point (class 0 where
// they are not above 0), and paving laid as a rectangle along each segment, square at the
// road's ends; the free ends taken from them.
inline wg3Ground pavedRoadRaster(const wtTileIn& t, int S) {
  wg3Ground wg = classRaster(S, t.Units, 1);
  wg.pv = std::make_shared<wg3Paved>();
  for (const auto& r : t.Roads)
    for (size_t s = 0; wg3RoadPainted(r) && s + 1 < r.Pts.size(); ++s) {
      const wg3Pt a{r.Pts[s][0], r.Pts[s][1]}, b{r.Pts[s + 1][0], r.Pts[s + 1][1]};
      const double h = r.Width / 2, L = std::hypot(b[0] - a[0], b[1] - a[1]);
      const double nx = -(b[1] - a[1]) / L * h, nz = (b[0] - a[0]) / L * h;
      for (int j = 0; j < S; ++j)
        for (int i = 0; i < S; ++i) {
          float& rd = wg.rd[size_t(i + S * j)];
          rd = std::min(rd, float(wg3SegDist((i + 0.5) / wg.px, (j + 0.5) / wg.px, a[0], a[1], b[0], b[1]) - h));
          if (rd <= 0) wg.cls[size_t(i + S * j)] = 0;  // no grass on the road
        }
      const wg3Pt q[4] = {{a[0] - nx, a[1] - nz}, {b[0] - nx, b[1] - nz}, {b[0] + nx, b[1] + nz}, {a[0] + nx, a[1] + nz}};
      wg.pv->add(wg3PTriOf(q[0], q[1], q[2]));
      wg.pv->add(wg3PTriOf(q[0], q[2], q[3]));
    }
  wg.pv->index();
  wg.ends = wg3RoadEndsOf(t, wg, 1);
  return wg;
}

// The ground without the decoration above it, for its own tests: no lawn patches and no
// part of the seasons line (the build driver fills both hooks with the decoration's);
// the hooks as they were come back at the end of the scope.
struct GroundAlone {
  decltype(wg3LawnPatchesHook()) lawn = wg3LawnPatchesHook();
  decltype(wg3SeasonPartHook()) season = wg3SeasonPartHook();
  std::remove_reference_t<decltype(lawn)> lawnWas = lawn;
  std::remove_reference_t<decltype(season)> seasonWas = season;
  GroundAlone() {
    lawn = [](wl2Out&, wg3Slots&, const wg3PatchFn&) {};
    season = [](const wtTileIn&, const wl2Out&, const wl3SharedSet*) { return std::string(); };
  }
  ~GroundAlone() {
    lawn = lawnWas;
    season = seasonWas;
  }
};
}  // namespace ov::tile::testutil
