// A small street world for the street-pass tests: a flat tile of 256 m (one input unit
// is one metre), roads and buildings given in metres, and the pass run over them.
#pragma once
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/gen2/gen2_core.h"
#include "world/tile/kit/ground.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/streets/road_ops.h"
#include "world/tile/streets/street_state.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile::testutil {

struct StreetWorld {
  wtTileIn t;
  wtGround g;
  std::vector<wl2Line> lines;
  wl2Out out;
  int64_t ids = 0;

  explicit StreetWorld(double ground = 0) {
    t.V = 2, t.Z = 15, t.Units = 256, t.N = 2, t.HMin = 0, t.Detail = 3, t.DetailSet = true;
    g.n = 2, g.cell = 256, g.h = {ground, ground, ground, ground};
    out.newMesh = [this](const std::string& n) { return std::make_shared<wsMesh>(n, ++ids); };
  }
  // A road of the input and its core line; the line heights are y everywhere.
  wtRoadIn& road(const std::string& kind, std::vector<wl2P> pts, double w, double y = 0, bool bridge = false,
                 int64_t layer = 0) {
    wtRoadIn r;
    r.Kind = kind, r.Width = w, r.Lanes = 2;
    for (auto& p : pts) r.Pts.push_back({p[0], p[1]});
    r.Y.assign(pts.size(), y);
    r.Bridge = bridge, r.Layer = layer;
    t.Roads.push_back(r);
    wl2Line l;
    l.p = pts, l.w = w, l.idx = int64_t(t.Roads.size()) - 1, l.y.assign(pts.size(), y), l.brid = bridge, l.layer = layer;
    l.minX = l.maxX = pts[0][0], l.minZ = l.maxZ = pts[0][1];
    for (auto& p : pts) {
      l.minX = std::min(l.minX, p[0]), l.maxX = std::max(l.maxX, p[0]);
      l.minZ = std::min(l.minZ, p[1]), l.maxZ = std::max(l.maxZ, p[1]);
    }
    lines.push_back(l);
    return t.Roads.back();
  }
  wtBldIn& bld(const std::string& kind, std::vector<wl2P> pts, double h = 8, int64_t lv = 2) {
    wtBldIn b;
    b.Kind = kind, b.Height = h, b.Levels = lv;
    for (auto& p : pts) b.Pts.push_back({p[0], p[1]});
    t.Bld.push_back(b);
    return t.Bld.back();
  }
  static std::vector<wl2P> rect(double x0, double z0, double x1, double z1) {
    return {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
  }
  wl2GetFn getter() {
    return [this](const std::string& n, const std::string& tex, const std::string& s, bool st, bool sh, int64_t c) {
      return out.wl2Get(n, tex, s, st, sh, c);
    };
  }
  w3St& run() {
    wl3Streets(t, g, lines, getter(), out, 1.0);
    return *out.st3;
  }
  // The state with roads, buildings and the road grid made but no stage run yet.
  std::shared_ptr<w3St> bare() {
    auto st = std::make_shared<w3St>();
    st->t = &t, st->mpu = 1, st->g = &g, st->get = getter(), st->out = &out, st->size = 256, st->n = &out.street3;
    for (auto& l : lines) {
      auto r = w3NewRd(t, l, g);
      if (r->length >= 1) st->rds.push_back(std::move(r));
    }
    st->bl = w3Bldgs(t, 1);
    st->index();
    return st;
  }
  const wl2Node* node(const std::string& name) const {
    for (auto& n : out.nodes)
      if (n.mesh && n.mesh->Name == name) return &n;
    return nullptr;
  }
  int64_t counter(const std::string& name) const {
    auto it = out.street3.find(name);
    return it == out.street3.end() ? 0 : it->second;
  }
};

// A road made by hand, not densified: straight pieces between the points, at height y.
inline std::unique_ptr<w3Rd> rawRoad(std::vector<wl2P> c, double hw, double y) {
  auto r = std::make_unique<w3Rd>();
  r->hw = hw, r->w = 2 * hw, r->c = c, r->L = c, r->R = c;
  r->yl = r->yr = r->yc = std::vector<double>(c.size(), y);
  r->l.minX = r->l.maxX = c[0][0], r->l.minZ = r->l.maxZ = c[0][1];
  for (size_t i = 0; i < c.size(); ++i) {
    if (i) r->length += std::hypot(c[i][0] - c[i - 1][0], c[i][1] - c[i - 1][1]);
    r->s.push_back(r->length);
    r->l.minX = std::min(r->l.minX, c[i][0]), r->l.maxX = std::max(r->l.maxX, c[i][0]);
    r->l.minZ = std::min(r->l.minZ, c[i][1]), r->l.maxZ = std::max(r->l.maxZ, c[i][1]);
  }
  return r;
}

}  // namespace ov::tile::testutil
