// A dense generation-2 tile built in code, for the benchmark and the byte-identity
// test: about 600 roads, 2 500 building footprints, 5 000 trees, 60 signs and 40 power
// lines on a 513-sample, 600 m tile. Every value comes from the placement hash.
#pragma once
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <string>
#include "base/base64.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile::testutil {

inline wtTileIn denseTile(int64_t detail) {
  wtTileIn t;
  t.V = 2;
  t.Z = 15;
  t.X = 17301;
  t.Y = 11482;
  t.Units = 600;
  t.MPU = 1;
  t.N = 513;
  t.HMin = 50;
  t.Detail = detail;
  t.DetailSet = true;
  const char* kinds[] = {"residential", "primary", "secondary", "tertiary", "service", "motorway", "unclassified"};
  const char* surfs[] = {"", "asphalt", "gravel", "dirt", ""};
  for (int i = 0; i < 600; i++) {
    wtRoadIn r;
    r.Kind = kinds[i % 7];
    r.Surface = surfs[i % 5];
    r.Width = 4 + 10 * wl2Hash(i, 0.5);
    r.Lanes = 1 + i % 4;
    r.OneWay = i % 6 == 0;
    r.Speed = 10 + 20 * wl2Hash(0.3, i);
    r.Town = i % 3 != 0;
    r.Bridge = i % 37 == 0;
    r.Layer = r.Bridge;
    r.Name = "Street " + std::to_string(i);
    double x = 600 * wl2Hash(i, 1.7), z = 600 * wl2Hash(2.9, i), a = 6.283 * wl2Hash(i, 3.3);
    int pts = 2 + i % 5;
    for (int k = 0; k < pts; k++) {
      r.Pts.push_back({x, z});
      r.Y.push_back(60 + 5 * std::sin(x * 0.01) + (r.Bridge ? 8 : 0));
      a += 0.6 * (wl2Hash(i, k + 0.1) - 0.5);
      x += 25 * std::cos(a);
      z += 25 * std::sin(a);
    }
    t.Roads.push_back(std::move(r));
  }
  for (int i = 0; i < 2500; i++) {
    wtBldIn b;
    double x = 590 * wl2Hash(i, 5.1) + 5, z = 590 * wl2Hash(6.7, i) + 5, w = 6 + 8 * wl2Hash(i, 7.3);
    b.Pts = {{x, z}, {x + w, z}, {x + w, z + w}, {x, z + w}};
    b.Levels = 1 + i % 5;
    b.Height = 3.2 * double(b.Levels) + 1;
    b.Kind = i % 4 ? "house" : "retail";
    t.Bld.push_back(std::move(b));
  }
  for (int i = 0; i < 5000; i++) t.Trees.push_back({600 * wl2Hash(i, 8.9), 600 * wl2Hash(9.1, i), 4 + 12 * wl2Hash(i, 1.1), double(i % 4)});
  const char* signKinds[] = {"place", "speed", "bridge", "street"};
  for (int i = 0; i < 60; i++) {
    wtSignIn s;
    s.Kind = signKinds[i % 4];
    s.U = 600 * wl2Hash(i, 2.2);
    s.V = 600 * wl2Hash(3.3, i);
    s.DU = 1;
    s.DV = 0.5;
    s.Text = s.Kind == "speed" ? std::to_string(30 + 10 * (i % 6)) + (i % 2 ? " KM/H" : "") : "Name " + std::to_string(i % 20);
    s.Text2 = "Cross " + std::to_string(i % 7);
    s.DU2 = 0;
    s.DV2 = 1;
    t.Signs.push_back(std::move(s));
  }
  for (int i = 0; i < 40; i++) {
    wtKindPts p;
    p.Kind = i % 2 ? "line" : "minor_line";
    double x = 600 * wl2Hash(i, 4.4), z = 600 * wl2Hash(5.5, i);
    for (int k = 0; k < 6; k++) p.Pts.push_back({x + 40 * k, z + 10 * k});
    t.Power.push_back(std::move(p));
  }
  for (int i = 0; i < 100; i++) t.Lamps.push_back({600 * wl2Hash(i, 6.6), 600 * wl2Hash(7.7, i)});
  for (int i = 0; i < 30; i++) t.Cross.push_back({600 * wl2Hash(i, 1.9), 600 * wl2Hash(2.1, i)});
  return t;
}

// The samples the Hub would send for the dense tile (the shape of denseGround, on an
// n × n grid), so the tile can go through the whole build; the caller adds a photo.
inline void denseHeights(wtTileIn& t, int64_t n = 513) {
  t.N = n;
  t.HQ = 0.05;
  std::string h;
  h.reserve(size_t(n * n * 2));
  const double k = 512.0 / double(n - 1);
  for (int64_t i = 0; i < n * n; i++) {
    auto s = uint16_t(200 + 100 * std::sin(double(i % n) * k * 0.012) + double(i / n) * k * 0.2);
    h += char(s & 0xFF), h += char(s >> 8);
  }
  t.H = ov::base64Encode(h);
}

inline wtGround denseGround() {
  wtGround g;
  g.n = 513;
  g.cell = 600.0 / 512;
  g.h.resize(size_t(513 * 513));
  for (int64_t i = 0; i < 513 * 513; i++) g.h[size_t(i)] = 10 + 5 * std::sin(double(i % 513) * 0.012) + double(i / 513) * 0.01;
  return g;
}

// The road lines of a tile as the street stages read them (metres = units × mpu, heights
// above the tile's lowest point); roads without a height per point are left out.
inline std::vector<wl2Line> roadLinesOf(const wtTileIn& t, double mpu = 1) {
  std::vector<wl2Line> lines;
  for (size_t i = 0; i < t.Roads.size(); i++) {
    const auto& r = t.Roads[i];
    if (r.Pts.size() < 2 || r.Y.size() != r.Pts.size()) continue;
    wl2Line l;
    l.idx = int64_t(i), l.w = r.Width, l.brid = r.Bridge == 1, l.layer = r.Layer;
    l.minX = l.minZ = 1e300, l.maxX = l.maxZ = -1e300;
    for (size_t k = 0; k < r.Pts.size(); k++) {
      const double x = r.Pts[k][0] * mpu, z = r.Pts[k][1] * mpu;
      l.p.push_back({x, z});
      l.y.push_back(r.Y[k] - t.HMin);
      l.minX = std::min(l.minX, x), l.maxX = std::max(l.maxX, x);
      l.minZ = std::min(l.minZ, z), l.maxZ = std::max(l.maxZ, z);
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

// The street state as the street pass makes it before its first stage: the roads of the
// lines that are at least 1 m long, the buildings of t, the grids built; the stages write
// their meshes and counts into out. t, g and out must outlive the state.
inline std::unique_ptr<w3St> streetStateOf(const wtTileIn& t, const std::vector<wl2Line>& lines, wtGround& g,
                                           wl2Out& out, double mpu = 1, double size = 600) {
  auto st = std::make_unique<w3St>();
  st->t = &t, st->mpu = mpu, st->g = &g, st->size = size;
  st->reseat(out);
  for (const auto& l : lines)
    if (auto r = w3NewRd(t, l, g); r->length >= 1) st->rds.push_back(std::move(r));
  st->bl = w3Bldgs(t, mpu);
  st->index();
  return st;
}

// Every road of a tile as the buildings' framework lists its streets: the points in tile
// units and the half width, in road order.
struct StreetLists {
  std::vector<std::vector<wl2P>> pts;
  std::vector<double> hw;
};
inline StreetLists streetListsOf(const wtTileIn& t) {
  StreetLists s;
  for (const auto& r : t.Roads) {
    std::vector<wl2P> l;
    for (const auto& p : r.Pts) l.push_back({p[0], p[1]});
    s.pts.push_back(std::move(l));
    s.hw.push_back(r.Width / 2);
  }
  return s;
}

}  // namespace ov::tile::testutil
