// The land things step: farmsteads, silos, cooling towers, wind turbines, lifts, pistes,
// golf flags, park signs and booths and desert plants, then their nodes and textures.
#include <cmath>
#include <numbers>
#include <utility>

#include <fmt/format.h>

#include "world/tile/buildings/building_ops.h"
#include "world/tile/buildings/game_models.h"
#include "world/tile/land/landuse/crop_fields.h"
#include "world/tile/ground/farm_kind.h"
#include "world/tile/land/landuse/farm_place.h"
#include "world/tile/land/landuse/land_atlas.h"
#include "world/tile/land/landuse/land_steps.h"
#include "world/tile/land/landuse/small_sheets.h"
#include "world/tile/kit/lonlat.h"
#include "world/tile/ground/paved.h"
#include "world/tile/ground/stages.h"
#include "world/tile/ground/tile_state.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/atlas.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
namespace {
// Booths have no limit of their own in the data: at most this many a tile.
constexpr size_t kLtMaxBooths = 1000;

// Scales tile units to metres by mpu. Order and count stay the same, so an empty outline gives an
// empty result and callers must check before they read the first point.
std::vector<w3V2> ltMetres(const wtPts& pts, double mpu) {
  std::vector<w3V2> m;
  m.reserve(pts.size());
  for (const auto& p : pts) m.push_back({p[0] * mpu, p[1] * mpu});
  return m;
}

// Turns a finished mesh into an output node. A missing mesh or one without triangles adds nothing,
// so the caller can pass every mesh of the context without knowing whether anything was built into
// it. The node shares the mesh rather than copying it, so it must be called after the building is
// done.
void ltNode(wl2Out& out, const std::shared_ptr<wsMesh>& m, std::string tex, const char* spec, bool isStatic,
            bool shadows, int64_t clip) {
  if (!m || m->Idx.empty()) return;
  wl2Node n;
  n.mesh = m;
  n.tex = std::move(tex);
  n.spec = spec;
  n.isStatic = isStatic;
  n.shadows = shadows;
  n.clip = clip;
  out.nodes.push_back(std::move(n));
}

// Builds the farm buildings and cooling structures kept in the tile state. A barn or shed that a
// game model fits becomes a line of text in out.xmlMore; anything else becomes triangles in the
// shared meshes.
void ltFarms(lx3Build& b, const lx3In& lx, wl2Out& out) {
  const lx3TileState* st = b.t.lx3.get();
  if (!st) return;
  std::vector<const wtBldIn*> all;
  for (const auto& x : st->farmB) all.push_back(&x);
  for (const auto& x : st->coolB) all.push_back(&x);
  for (const wtBldIn* bld : all) {
    // A farm building whose centroid another tile holds is that tile's to build.
    if (bld->Pts.empty() || bld->Pts.size() > kLx3MaxOutline || !bld->Held) continue;
    const std::vector<w3V2> pts = ltMetres(bld->Pts, b.mpu);
    const std::string kind = lx3FarmKind(&lx, b.mpu, *bld);
    // The longitude is read at the first outline point, which exists because empty outlines were
    // skipped above.
    const double lon = lx3LonLat(b.t, b.mpu, pts[0][0], pts[0][1]).first;
    std::optional<gbFarm> fit;
    // Only barns and sheds are tried against the game models. Other kinds leave fit empty and take
    // the plain path below.
    if (kind == "barn" || kind == "shed") fit = gbFarmFit(b.t, b.g, bld->Kind, pts, b.mpu);
    if (!fit) {
      b.place(kind, pts, bld->Height, lon);
      continue;
    }
    out.xmlMore.push_back(gbLine(fit->fit.m, fit->fit.x, fit->fit.z, fit->fit.ry, fit->fit.s, fit->ground));
    ++out.gb;
    // The two model meshes are created at the first fitting building, so a tile without one keeps
    // both null. The comma keeps the Solid flag under the same condition as the creation.
    if (!b.gbSolid) b.gbSolid = b.next("lx3Farm_gb"), b.gbSolid->Solid = true;
    if (!b.gbDeco) b.gbDeco = b.next("lx3Deco_gb");
    // The building is still placed, but with the mesh pointers exchanged so that its triangles
    // land in the model meshes, for which lx3Things makes no node. The swap back is essential:
    // without it every later silo, tower or lift would go into those meshes and be missing from
    // the tile.
    std::swap(b.solid, b.gbSolid), std::swap(b.deco, b.gbDeco);
    b.place(kind, pts, bld->Height, lon);
    std::swap(b.solid, b.gbSolid), std::swap(b.deco, b.gbDeco);
  }
}

// Mapped silos and cooling towers, skipped where lx3HasBld reports a building of the tile state
// for the same outline, so that one structure is not built twice.
void ltSilosAndCooling(lx3Build& b, const lx3In& lx) {
  const lx3TileState* st = b.t.lx3.get();
  for (const auto& a : lx.Silo) {
    if (a.P.size() < 3 || lx3HasBld(st, a.P, b.mpu)) continue;
    const std::vector<w3V2> pts = ltMetres(a.P, b.mpu);
    b.place(a.El == 1 ? "elevator" : "silo", pts, a.H, lx3LonLat(b.t, b.mpu, pts[0][0], pts[0][1]).first);
  }
  for (const auto& a : lx.Cool) {
    if (a.P.empty() || lx3HasBld(st, a.P, b.mpu)) continue;
    std::vector<w3V2> pts;
    // A cooling tower mapped as a single point gets a 16-sided ring. The radius is half the
    // diameter but at least 20 m, and 45 m without a diameter: 100 gives 50, while 30 gives 15 and
    // is raised to 20.
    if (a.P.size() == 1) {
      const double r = a.D > 0 ? std::max(20.0, a.D / 2) : 45;
      const double x = a.P[0][0] * b.mpu, z = a.P[0][1] * b.mpu;
      for (int k = 0; k < 16; ++k) {
        const double t = double(k) * 2 * std::numbers::pi / 16;
        pts.push_back({x + r * std::cos(t), z + r * std::sin(t)});
      }
    } else {
      pts = ltMetres(a.P, b.mpu);
    }
    b.place("cooling", pts, a.H, lx3LonLat(b.t, b.mpu, pts[0][0], pts[0][1]).first);
  }
}

void ltWind(lx3Build& b, const lx3In& lx) {
  for (size_t i = 0; i < lx.Wind.size(); ++i) {
    const lx3Pt& w = lx.Wind[i];
    // A hub height outside (0, 200] is replaced, not clamped, so 1000 becomes 85 and not 200. The
    // rotor falls back to 1.15 times the hub height, at most 130: hub 85 gives 97.75, hub 120
    // would give 138 and gets 130.
    const double hub = (w.H > 0 && w.H <= 200) ? w.H : 85;
    const double d = (w.D > 0 && w.D <= 240) ? w.D : std::min(130.0, 115 * hub / 100);
    // The record keeps the index in lx.Wind, not a running number, so it still names the right
    // input after a tower that found no place.
    if (const auto p = b.windTower(w.U * b.mpu, w.V * b.mpu, hub)) b.fx.wind.push_back({*p, d, int64_t(i)});
  }
}

void ltFlags(lx3Build& b, const lx3In& lx) {
  std::vector<w3V2> flags;
  // All pins are gathered before any green is looked at, so the order of pins and greens in the
  // data does not matter.
  for (const auto& a : lx.Golf)
    if (a.K == "pin" && a.P.size() == 1) flags.push_back({a.P[0][0] * b.mpu, a.P[0][1] * b.mpu});
  for (const auto& a : lx.Golf) {
    if (a.K != "green" || a.P.size() < 3 || a.P.size() > kLx3MaxOutline) continue;
    wg3Poly poly;
    for (const auto& p : a.P) poly.push_back({p[0] * b.mpu, p[1] * b.mpu});
    bool pinned = false;
    // The list also holds the centres added for earlier greens, so a green that covers one of
    // those gets no second flag.
    for (const auto& f : flags) pinned = pinned || wg3InPoly(poly, f[0], f[1]);
    if (pinned) continue;
    const auto c = lx3CentroidU(a.P);
    flags.push_back({c[0] * b.mpu, c[1] * b.mpu});
  }
  // Flags must stand more than 1 m inside the tile; those on or near the edge are dropped.
  for (const auto& f : flags)
    if (f[0] > 1 && f[0] < b.size - 1 && f[1] > 1 && f[1] < b.size - 1) b.flag(f[0], f[1]);
}

void ltParks(lx3Build& b, const lx3In& lx) {
  // Reads how many park signs have been built so far, with a missing entry as 0. Comparing it
  // before and after a call shows whether parkSign really placed one.
  const auto built = [&b] {
    const auto it = b.counts.find("parkSign");
    return it == b.counts.end() ? int64_t(0) : it->second;
  };
  // Both counters run over all parks of the tile, so early parks can use up the four sign slots.
  int64_t n = 0;
  size_t booths = 0;
  for (const auto& park : lx.Parks) {
    const std::string text = l3SignText(park.Nm);
    if (text.empty()) continue;
    for (const auto& s : park.Sign) {
      // This leaves only the sign loop; the booths of the park are still handled.
      if (n >= 4) break;
      const double len = std::hypot(s.DU, s.DV);
      // Written as a negated comparison so that a NaN length is skipped along with zero, before it
      // is used as a divisor.
      if (!(len > 0) || !std::isfinite(len)) continue;
      const double ux = s.DU / len, uz = s.DV / len, half = std::max(3.0, s.RW / 2);
      const double x = s.U * b.mpu, z = s.V * b.mpu;
      // The sign stands 4 m beyond the half width to the side and 6 m along the direction. With
      // mpu 1, point (50, 100), direction (1, 0) and RW 6, half is 3 and the sign lands at (56,
      // 107), facing back along (-1, 0).
      const double sx = x - (half + 4) * uz + 6 * ux, sz = z + (half + 4) * ux + 6 * uz;
      const int64_t before = built();
      b.parkSign(n, sx, sz, -ux, -uz);
      // Text and slot advance together only after a successful build, so b.signs[n] is the text
      // for slot n. A refused sign leaves the slot free for the next one.
      if (built() > before) {
        b.signs.push_back(text);
        b.fx.parks.push_back({text, sx, sz, false});
        ++n;
      }
    }
    for (const auto& s : park.Bth) {
      if (booths >= kLtMaxBooths) break;
      const double len = std::hypot(s.DU, s.DV);
      if (!(len > 0) || !std::isfinite(len)) continue;
      // Counted before the booth is placed, so the limit bounds the attempts and the records.
      ++booths;
      const double ux = s.DU / len, uz = s.DV / len, off = std::max(3.0, s.RW / 2) + 2.6;
      const double x = s.U * b.mpu, z = s.V * b.mpu;
      b.booth(x - off * uz, z + off * ux, std::atan2(uz, ux));
      b.fx.parks.push_back({text, x, z, true});
    }
  }
}

void ltPlants(lx3Build& b) {
  const lx3TileState* st = b.t.lx3.get();
  if (!st) return;
  for (const auto& p : st->plants) {
    // Derived from the position alone, so the same plant gets the same value each time the tile is
    // built.
    const double s = 0.37 * p.x + 0.11 * p.z;
    if (p.sp == "palm")
      b.palm(p.x, p.z, p.h, s);
    else if (p.sp == "cactus")
      b.saguaro(p.x, p.z, p.h, s);
    else if (p.sp == "joshua")
      b.joshua(p.x, p.z, p.h, s);
    else
      b.shrub(p.x, p.z, s);
  }
}
}  // namespace

std::unique_ptr<lx3Build> lx3Things(const wtTileIn& t, const wtGround& g, const wg3Ground& wg,
                                    const NewMeshFn& newMesh, wl2Out& out, double mpu) {
  if (!lx3On(t)) return nullptr;
  auto b = std::make_unique<lx3Build>(t, mpu, g, &wg, newMesh);
  // Stands in for absent map data so that the steps need no null check. Farm buildings and plants
  // come from t.lx3 and can still be built then.
  static const lx3In kNone;
  const lx3In& lx = t.LX ? *t.LX : kNone;
  ltFarms(*b, lx, out);
  ltSilosAndCooling(*b, lx);
  ltWind(*b, lx);
  b->lifts(lx);
  b->pistes(lx, out.nodes);
  ltFlags(*b, lx);
  ltParks(*b, lx);
  ltPlants(*b);

  ltNode(out, b->solid, "lx3_atlas.dds", "0.2 1 0", true, true, 2500);
  ltNode(out, b->deco, "lx3_atlas.dds", "0.2 1 0", false, true, 1700);
  ltNode(out, b->plants, "lx3_atlas.dds", "0.1 1 0", false, true, 2500);
  if (b->piste && !b->piste->Idx.empty()) {
    ltNode(out, b->piste, "lx3_groom.dds", "0.35 1 0", false, false, 2500);
    out.texs["lx3_groom"] = lx3GroomImg();
  }
  if (b->sign && !b->sign->Idx.empty() && !b->signs.empty()) {
    // The sign texture carries the tile's coordinates in its name because its texts belong to this
    // tile; the atlas and snow textures use fixed names.
    const std::string name = fmt::format("lx3np_{}_{}", t.X, t.Y);
    ltNode(out, b->sign, name + ".dds", "0.15 1 0", false, false, 1200);
    out.texs[name] = lx3SignImg(b->signs);
  }
  if (b->solid || b->deco || b->plants) out.texs["lx3_atlas"] = lx3AtlasImg();
  return b;
}

}  // namespace ov::tile
