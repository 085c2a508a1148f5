// The buildings framework: which builder draws each building of the tile, and the
// generation-2 builder's atlas walls with lit windows.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "world/tile/buildings/building_ops.h"
#include "world/tile/buildings/deco_notes.h"
#include "world/tile/kit/style_regions.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/gen2/buildings.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/kit/image_kit.h"
namespace ov::tile {

int64_t wl2FacadeRow(const std::string& fac) {
  if (fac == "brick") return 1;
  if (fac == "plaster") return 2;
  if (fac == "glass") return 3;
  return 0;
}

namespace {

bool bdHasName(const wtBldIn& b) { return !b.SN.empty() && b.HP != 1; }

void atlasWalls(const wl2GetFn& get, const wl2BldIn& b, bool plainStyle) {
  auto walls = get("walls", "walls_atlas.dds", "0.2 1 0", true, true, 1500);
  std::shared_ptr<wsMesh> lit;
  const int64_t row = wl2FacadeRow(b.fac);
  const bool glass = b.fac == "glass";
  const size_t n = b.poly.size();
  for (size_t i = 0; i < n; i++) {
    const wl2P &a = b.poly[i], &e = b.poly[(i + 1) % n];
    const double dx = e[0] - a[0], dz = e[1] - a[1], L = std::hypot(dx, dz);
    if (L < 0.05) continue;
    const double ux = dx / L, uz = dz / L;
    const std::array<float, 3> nrm{float(uz), 0, float(-ux)};
    const int64_t bays = wl2Bays(L);
    const double w = L / double(bays);
    for (int64_t j = 0; j < bays; j++)
      for (int64_t s = 0; s < b.levels; s++) {
        const double a0 = double(j) * w, a1 = double(j + 1) * w;
        const double y0 = s == 0 ? b.base : b.lo + double(s) * b.floorH, y1 = b.lo + double(s + 1) * b.floorH;
        const bool door = !plainStyle && s == 0 && int64_t(i) == b.doorWall && j == bays / 2;
        const int64_t c = door ? b.variant + 4 : b.variant;
        const float u0 = float(128 * c + 2) / 1024, u1 = float(128 * c + 126) / 1024;
        const float vb = float(128 * row + 126) / 512, vt = float(128 * row + 2) / 512;
        auto at = [&](double along, double y, double out) {
          return std::array<float, 3>{float(a[0] + ux * along + nrm[0] * out), float(y), float(a[1] + uz * along + nrm[2] * out)};
        };
        uint32_t q0 = uint32_t(walls->addVert(at(a0, y0, 0), nrm, {u0, vb}));
        uint32_t q1 = uint32_t(walls->addVert(at(a1, y0, 0), nrm, {u1, vb}));
        uint32_t q2 = uint32_t(walls->addVert(at(a1, y1, 0), nrm, {u1, vt}));
        uint32_t q3 = uint32_t(walls->addVert(at(a0, y1, 0), nrm, {u0, vt}));
        wsFaceTowards(*walls, q0, q1, q2, q3, nrm);
        if (c >= 4) continue;
        if (!(wl2Hash(1.7 * double(j) * w + a[0] + double(s), 3.1 * double(s) + a[1]) < 0.55)) continue;
        const double f0 = glass ? 0.06 : 0.31, f1 = glass ? 0.94 : 0.69, g0 = glass ? 0.12 : 0.3, g1 = glass ? 0.88 : 0.74;
        const double sy0 = b.lo + double(s) * b.floorH, ww0 = a0 + (a1 - a0) * f0, ww1 = a0 + (a1 - a0) * f1;
        const double wy0 = sy0 + b.floorH * g0, wy1 = sy0 + b.floorH * g1;
        if (!lit) lit = get("windowsLit", "window_lit.dds", "0.1 1 0", false, false, 2500);
        uint32_t l0 = uint32_t(lit->addVert(at(ww0, wy0, 0.03), nrm, {0.5f, 0.5f}));
        uint32_t l1 = uint32_t(lit->addVert(at(ww1, wy0, 0.03), nrm, {0.5f, 0.5f}));
        uint32_t l2 = uint32_t(lit->addVert(at(ww1, wy1, 0.03), nrm, {0.5f, 0.5f}));
        uint32_t l3 = uint32_t(lit->addVert(at(ww0, wy1, 0.03), nrm, {0.5f, 0.5f}));
        wl2Face(*lit, l0, l1, l2, l3, nrm[0], nrm[1], nrm[2]);
      }
  }
}

struct StreetBox {
  double x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY;
};

// The longest wall of at least 3 m; with streets, the one whose midpoint lies nearest a street.
int64_t doorWallOf(const std::vector<wl2P>& poly, const std::vector<std::vector<wl2P>>& streets,
                   const std::vector<StreetBox>& boxes) {
  int64_t best = -1;
  double bestL = 0;
  const size_t n = poly.size();
  for (size_t i = 0; i < n; i++) {
    const wl2P &a = poly[i], &b = poly[(i + 1) % n];
    double L = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (L >= 3 && L > bestL) best = int64_t(i), bestL = L;
  }
  if (streets.empty()) return best;
  double bestD = INFINITY;
  for (size_t i = 0; i < n; i++) {
    const wl2P &a = poly[i], &b = poly[(i + 1) % n];
    if (std::hypot(b[0] - a[0], b[1] - a[1]) < 3) continue;
    const double mx = (a[0] + b[0]) / 2, mz = (a[1] + b[1]) / 2;
    for (size_t k = 0; k < streets.size(); k++) {
      // A street whose box lies farther off than the nearest so far cannot be nearer
      // (the margin is far above the rounding of either measure).
      const StreetBox& b = boxes[k];
      if (std::max({b.x0 - mx, mx - b.x1, b.z0 - mz, mz - b.z1}) > bestD + 1e-6) continue;
      double d = wl2Dist(streets[k], mx, mz);
      if (d < bestD) bestD = d, best = int64_t(i);
    }
  }
  return best;
}

// One building's meshes, drawn apart from the tile's so that buildings can be drawn
// on the workers: the getter's calls in the order the building first made them, each
// with a mesh of its own. Appending them to the tile's meshes in building order gives
// the meshes (and mesh numbers) that drawing straight into the tile's meshes gives.
struct HouseMeshes {
  struct Use {
    std::string name, tex, spec;
    bool isStatic, shadows;
    int64_t clip;
    std::shared_ptr<wsMesh> mesh, into;  // the building's own mesh, the tile's
    std::pair<size_t, size_t> at;        // where its vertices and indices go in the tile's
  };
  std::vector<Use> uses;

  wl2GetFn fn() {
    return [this](const std::string& name, const std::string& tex, const std::string& spec, bool isStatic, bool shadows,
                  int64_t clip) {
      for (const auto& u : uses)
        if (u.name == name) return u.mesh;
      uses.push_back({name, tex, spec, isStatic, shadows, clip, std::make_shared<wsMesh>(name, 0), nullptr});
      return uses.back().mesh;
    };
  }
};

// Appends the buildings' meshes to the tile's in building order, indices moved past the
// vertices before them. The tile's meshes are fetched (made, for a new name) in that
// order, each grows once to its final size, and the workers copy the buildings into
// their places.
void appendHouses(std::vector<std::optional<HouseMeshes>>& made, const wl2GetFn& get) {
  std::map<wsMesh*, std::pair<size_t, size_t>> end;  // vertices and indices so far
  for (auto& h : made) {
    if (!h) continue;
    for (auto& u : h->uses) {
      u.into = get(u.name, u.tex, u.spec, u.isStatic, u.shadows, u.clip);
      auto it = end.try_emplace(u.into.get(), u.into->P.size(), u.into->Idx.size()).first;
      u.at = it->second;
      it->second.first += u.mesh->P.size();
      it->second.second += u.mesh->Idx.size();
    }
  }
  // Sized on the workers too: the first touch of a large new block is much of the cost.
  const std::vector<std::pair<wsMesh*, std::pair<size_t, size_t>>> sizes(end.begin(), end.end());
  m3Par(0, int64_t(4 * sizes.size()), [&](int64_t i) {
    auto [m, n] = sizes[size_t(i / 4)];
    switch (i % 4) {
      case 0: m->P.resize(n.first); break;
      case 1: m->N.resize(n.first); break;
      case 2: m->UV.resize(n.first); break;
      default: m->Idx.resize(n.second);
    }
  });
  m3Par(0, int64_t(made.size()), [&](int64_t k) {
    auto& h = made[size_t(k)];
    if (!h) return;
    for (const auto& u : h->uses) {
      const wsMesh& from = *u.mesh;
      wsMesh& m = *u.into;
      std::copy(from.P.begin(), from.P.end(), m.P.begin() + ptrdiff_t(u.at.first));
      std::copy(from.N.begin(), from.N.end(), m.N.begin() + ptrdiff_t(u.at.first));
      std::copy(from.UV.begin(), from.UV.end(), m.UV.begin() + ptrdiff_t(u.at.first));
      const uint32_t first = uint32_t(u.at.first);
      std::transform(from.Idx.begin(), from.Idx.end(), m.Idx.begin() + ptrdiff_t(u.at.second),
                     [first](uint32_t i) { return first + i; });
    }
    h.reset();
  });
}

}  // namespace

void wl2Buildings(const wtTileIn& t, wtGround& grid, const wl2GetFn& get, wl2Out& out, double mpu) {
  const int64_t detail = t.detail();
  const bool d3 = detail >= 3;
  const bool plainStyle = t.Style && t.Style->Plain;
  std::vector<std::vector<wl2P>> streets;
  std::vector<double> streetHW;
  if (detail > 0)
    for (const auto& r : t.Roads) {
      if (r.Pts.size() < 2) continue;
      std::vector<wl2P> line;
      for (const auto& p : r.Pts) line.push_back({p[0] * mpu, p[1] * mpu});
      streets.push_back(std::move(line));
      streetHW.push_back(r.Width * 0.5);
    }
  std::vector<StreetBox> boxes(streets.size());
  for (size_t k = 0; k < streets.size(); k++)
    for (const auto& p : streets[k]) {
      StreetBox& b = boxes[k];
      b.x0 = std::min(b.x0, p[0]), b.x1 = std::max(b.x1, p[0]);
      b.z0 = std::min(b.z0, p[1]), b.z1 = std::max(b.z1, p[1]);
    }
  const int64_t tier = d3 ? wl3PlanTier(t, mpu) : 0;
  wu3Tile* ex = wu3TileOf(t, out);
  if (ex) wu3MarkDense(*ex, tier >= 3);
  std::vector<std::vector<double>> city;
  wl3Fronts fronts;
  if (d3) {
    if (tier >= 2) city = wl3CityPlan(t, grid, mpu);
    else fronts = wl3FrontCover(t, grid, mpu);
  }
  w3ShopNames names;
  names.tex = "shopnames3";
  names.at = std::make_shared<w3Blades>(newW3Blades());
  const int64_t home = wu3HomeBI(t, mpu);
  const std::optional<wta3Photo> photo = wta3PhotoOf(t, mpu);
  for (const auto& b : t.Bld)
    if (bdHasName(b)) names.any = true;
  const std::string region = w3RegionOf(&t, mpu);
  const bool sun = w3SunOf(&t, mpu);
  const double half = t.Units * mpu * 0.5;

  // A building's footprint and storeys, or nothing for a record that cannot be drawn.
  struct Footprint {
    wl2BldIn b;
    double hi = 0;  // highest ground under a corner
  };
  auto footprint = [&](size_t k) -> std::optional<Footprint> {
    const wtBldIn& in = t.Bld[k];
    if (in.Pts.size() < 3 || !(in.Height > 0) || in.Height > 900 || (d3 && in.HP == 1)) return std::nullopt;
    // A building whose centroid another tile holds is that tile's to build; the player's
    // home is built where its point lies, for the home model.
    if (!in.Held && int64_t(k) != home) return std::nullopt;
    std::vector<wl2P> poly;
    for (const auto& p : in.Pts) poly.push_back({p[0] * mpu, p[1] * mpu});
    double area = 0;
    for (size_t i = 0; i < poly.size(); i++) {
      const wl2P &a = poly[i], &c = poly[(i + 1) % poly.size()];
      area += a[0] * c[1] - c[0] * a[1];
    }
    if (area < 0) std::reverse(poly.begin(), poly.end());
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& p : poly) {
      double g = grid.at(p[0], p[1]);
      lo = std::min(lo, g), hi = std::max(hi, g);
    }
    std::string fac = in.Facade;
    if (plainStyle && fac != "metal") fac = "plaster";
    int64_t levels = in.Levels >= 1 ? in.Levels : std::max<int64_t>(1, w3RoundI((in.Height - 1) / 3.2));
    if (levels >= 7 && fac != "metal") fac = "glass";
    if (levels > kWl2MaxStoreys) return std::nullopt;  // bounded work: more storeys than any real building
    for (size_t i = 0; i < poly.size(); i++) {
      const wl2P &a = poly[i], &c = poly[(i + 1) % poly.size()];
      if (wl2Bays(std::hypot(c[0] - a[0], c[1] - a[1])) > kWl2MaxBays) return std::nullopt;
    }
    const int64_t door = doorWallOf(poly, streets, boxes);
    const double base = lo - 0.4, top = hi + in.Height;
    const double floorH = (top - lo) / double(levels);
    // The hash reads the input's first corner, before any reversal.
    const int64_t var = plainStyle ? 1 : w3TruncI(wl2Hash(in.Pts[0][0] * mpu * 0.37 + double(k), in.Pts[0][1] * mpu * 0.53) * 3.999);
    return Footprint{{in.Kind, fac, in.Roof, std::move(poly), base, lo, top, floorH, levels, door, var, int64_t(k), plainStyle,
                      detail},
                     hi};
  };
  // The generation-2 builder: walls, their details and the roof.
  auto drawGen2 = [&](const wl2GetFn& g, const wl2BldIn& b) {
    if (b.fac == "metal") wl2MetalWalls(g, b.poly, b.base, b.top);
    else atlasWalls(g, b, plainStyle);
    wl2BuildingDetail(g, b);
    wl2Roof(g, b.roof, b.fac, b.poly, wl2FacadeRow(b.fac), b.top, b.variant);
  };

  // Below detail 3 a building only adds to meshes, so with several workers the buildings
  // are drawn on the workers, each into meshes of its own, then appended in building order.
  const bool apart = !d3 && wtWorkers() > 1;
  if (apart) {
    std::vector<std::optional<HouseMeshes>> made(t.Bld.size());
    m3Par(0, int64_t(t.Bld.size()), [&](int64_t k) {
      auto f = footprint(size_t(k));
      if (!f) return;
      drawGen2(made[size_t(k)].emplace().fn(), f->b);
    });
    for (const auto& m : made)
      if (m) out.bld++;
    appendHouses(made, get);
  }
  // Otherwise one building after another; at detail 3 model placements, shop names and
  // the tile's notes follow the building order.
  for (size_t k = 0; !apart && k < t.Bld.size(); k++) {
    const wtBldIn& in = t.Bld[k];
    auto f = footprint(k);
    if (!f) continue;
    const wl2BldIn& bi = f->b;
    const std::vector<wl2P>& poly = bi.poly;
    const std::string& fac = bi.fac;
    const double lo = bi.lo, hi = f->hi, base = bi.base, top = bi.top;
    const int64_t levels = bi.levels, door = bi.doorWall;
    // A game model may stand in for the building: the line, the placed record and the note.
    const bool modelSite = tier < 2 && int64_t(k) != home && hi - lo <= 1 && (region == "us" || region.empty());
    auto placeModel = [&](bool shop) {
      gbRequest req{in.Kind, levels, in.SK, in.SN, shop, tier, gbAvoid(out, poly)};
      auto fit = gbPick(poly, door, 7 * int64_t(k) + 13, req);
      if (!fit) return false;
      out.xmlMore.push_back(gbLine(fit->m, fit->x, fit->z, fit->ry, fit->s, lo));
      double cx = 0, cz = 0;
      for (const auto& p : poly) cx += p[0], cz += p[1];
      out.gbNear.push_back({fit->m.id, cx / double(poly.size()), cz / double(poly.size())});
      wd3NoteGB(t, out, int64_t(k), fit->m, fit->x, fit->z, fit->ry, fit->s);
      return true;
    };
    if (!d3 || fac == "metal") {
      wl2GetFn g = get;
      if (d3 && modelSite && placeModel(!in.SN.empty())) {
        out.gb++;
        g = gbGet(get);
      }
      drawGen2(g, bi);
      out.bld++;
      continue;
    }
    wl3In r;
    r.kind = in.Kind;
    r.fac = plainStyle ? "plaster" : in.Facade;
    r.roof = in.Roof;
    r.poly = poly;
    r.base = base, r.lo = lo, r.top = top;
    r.levels = levels, r.doorWall = door, r.bi = int64_t(k);
    r.plain = plainStyle;
    r.streets = streets, r.streetHW = streetHW;
    r.tier = tier, r.half = half;
    r.drives = &out.drives;
    r.city = tier >= 2;
    if (r.city) {
      r.rh = in.RH, r.rs = in.Rs, r.col = in.Col, r.mat = in.Mat;
      if (k < city.size()) r.covers = city[k];
      if (in.H3 > 0) r.top = in.H3 + hi;
    } else {
      if (k < fronts.far.size()) r.covers = fronts.far[k];
      if (k < fronts.near.size()) r.near = fronts.near[k];
    }
    r.shopK = in.SK, r.shopN = in.SN;
    r.names = &names;
    r.ex = ex;
    r.home = int64_t(k) == home;
    r.rcol = in.RCol;
    r.photo = photo ? &*photo : nullptr;
    r.hn = in.HN, r.yr = in.Yr, r.wmat = in.Mat, r.sl = in.SL, r.sc = in.SC, r.wcol = in.Col;
    r.reg = region, r.sun = sun, r.ff = in.FF == 1, r.rsm = in.Rs, r.rhm = in.RH;
    const bool shop = !in.SN.empty() || in.Kind == "retail" || in.Kind == "commercial" || in.Kind == "shop";
    if (modelSite && fac != "glass" && placeModel(shop)) {
      wl3Building(gbGet(get), grid, r);
      out.bld++, out.gb++;
      continue;
    }
    wl3Building(get, grid, r);
    out.bld++;
  }
  if (d3 && !t.Bp.empty()) wl3Pieces(t, grid, get, out, streets, streetHW, tier, mpu, city);
  names.finish(out);
  if (ex)
    for (auto& line : wu3TakeProps(*ex)) out.xmlMore.push_back(std::move(line));
}

}  // namespace ov::tile
