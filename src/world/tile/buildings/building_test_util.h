// A hand-built working record and a build context whose meshes the tests can read.
#pragma once
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/buildings/building_ctx.h"
#include "world/tile/buildings/building_ops.h"
#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile::testutil {

inline std::vector<wl2P> rectAt(double x, double z, double w, double d) {
  return {{x, z}, {x + w, z}, {x + w, z + d}, {x, z + d}};
}

// A counter-clockwise rectangle (in the tile's x-z frame) with its front wall 0 along +x.
inline wl3In bldIn(std::vector<wl2P> poly, int64_t levels = 1, const std::string& kind = "house") {
  wl3In in;
  in.kind = kind;
  in.poly = std::move(poly);
  in.levels = levels;
  in.lo = 10, in.base = 9.6, in.top = 10 + 3.2 * double(levels);
  in.doorWall = 0;
  in.bi = 3;
  return in;
}

// Footprint k of a tile as the buildings' framework hands it to the entry at tier 0: kind,
// facade, outline, the ground's lowest and highest point under it and its levels.
inline wl3In tileBuildingIn(const wtTileIn& t, const wtGround& g, size_t k) {
  const auto& b = t.Bld[k];
  wl3In in;
  in.kind = b.Kind, in.fac = b.Facade;
  for (const auto& p : b.Pts) in.poly.push_back({p[0], p[1]});
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& p : in.poly) lo = std::min(lo, g.at(p[0], p[1])), hi = std::max(hi, g.at(p[0], p[1]));
  in.lo = lo, in.base = lo - 0.4, in.top = hi + b.Height, in.levels = b.Levels, in.doorWall = 0;
  in.bi = int64_t(k), in.tier = 0, in.half = 300;
  return in;
}

// The streets within 40 m of the footprint's first corner, as the framework's lists are
// for a small tile.
inline void addNearStreets(wl3In& in, const std::vector<std::vector<wl2P>>& streets, const std::vector<double>& hw) {
  for (size_t s = 0; s < streets.size(); s++)
    if (wl2Dist(streets[s], in.poly[0][0], in.poly[0][1]) < 40) in.streets.push_back(streets[s]), in.streetHW.push_back(hw[s]);
}

// A flat ground at height 10 over 200 m.
inline wtGround flatGround() {
  wtGround g;
  g.n = 3, g.cell = 100;
  g.h.assign(9, 10.0);
  return g;
}

struct Site {
  std::unique_ptr<wl2Getter> getter;
  wtGround ground = flatGround();
  wu3Tile extras;
  w3Ctx ctx;
  explicit Site(int64_t tier = 0, bool withExtras = true) {
    auto n = std::make_shared<int64_t>(0);
    getter = std::make_unique<wl2Getter>([n](const std::string& name) { return std::make_shared<wsMesh>(name, ++*n); });
    ctx.get = getter->fn();
    ctx.g = &ground;
    ctx.tier = tier;
    if (withExtras) ctx.ex = &extras;
  }
  const wsMesh* mesh(const std::string& name) {
    auto* n = getter->node(name);
    return n ? n->mesh.get() : nullptr;
  }
  size_t verts(const std::string& name) {
    auto* m = mesh(name);
    return m ? m->P.size() : 0;
  }
  bool has(const std::string& name) { return getter->has(name); }
  const wd3Notes& notes() {
    if (!extras.wd) extras.wd = std::make_shared<wd3Notes>();
    return *extras.wd;
  }
  // The entry with this site's meshes, ground and extras.
  void build(wl3In in) {
    in.ex = ctx.ex;
    in.tier = ctx.tier;
    wl3Building(ctx.get, ground, in);
  }
};

// Bounds of a mesh's points.
struct Bounds {
  double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
};
inline Bounds boundsOf(const wsMesh& m, size_t from = 0) {
  Bounds b;
  for (size_t i = from; i < m.P.size(); i++) {
    const auto& p = m.P[i];
    b.x0 = std::min(b.x0, double(p[0])), b.x1 = std::max(b.x1, double(p[0]));
    b.y0 = std::min(b.y0, double(p[1])), b.y1 = std::max(b.y1, double(p[1]));
    b.z0 = std::min(b.z0, double(p[2])), b.z1 = std::max(b.z1, double(p[2]));
  }
  return b;
}

}  // namespace ov::tile::testutil
