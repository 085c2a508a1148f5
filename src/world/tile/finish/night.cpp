// Night extras: light washes and sign halos drawn into the glow mesh, wet streaks under
// the street lights, the finishing marks and the wet and decor lines of tile.xml.
#include "world/tile/kit/night.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <set>
#include <utility>

#include "world/tile/finish/build_passes.h"
#include "world/tile/buildings/building_ops.h"
#include "world/tile/kit/ground.h"
#include "world/tile/ground/stages.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/image_kit.h"
#include "world/tile/kit/shared_sets.h"
#include "world/tile/kit/lights.h"
#include "world/tile/streets/furniture/light_pools.h"

namespace ov::tile {
namespace night_impl {

// Meshes with these names are hidden by wu3Finish and listed in the decor line by wu3MoreXML, so a
// new decor mesh needs its name here for both.
const std::set<std::string, std::less<>> kDecorParts{"xmasDeco", "pumpkins", "wetStreaks", "xmasLit", "pumpkinsLit"};
// Material names without their "wm3_" prefix. Only these can appear in the wet line.
const std::set<std::string, std::less<>> kWetLook{"m3_asph_a", "m3_asph_b", "m3_walk", "m3_walkc", "m3_paintw", "m3_painty"};
// The part of kWetLook that may also carry snow and dust sheets; the paint materials are not in
// it.
const std::set<std::string, std::less<>> kSeasonLook{"m3_asph_a", "m3_asph_b", "m3_walk", "m3_walkc"};

// A glow node of the output with the wishes of the night meshes.
void addGlowNode(wl2Out& out, std::shared_ptr<wsMesh> m, int64_t clip) {
  wl2Node n;
  n.mesh = std::move(m);
  n.glow = n.tex = "lamp_pool.dds";
  n.spec = "0 1 0";
  n.clip = clip;
  n.blend = true;
  out.nodes.push_back(std::move(n));
  // The picture is made once per output, however many glow nodes share it.
  if (!out.texs.count("lamp_pool")) out.texs["lamp_pool"] = wlpTexture();
}

}  // namespace night_impl

// Works on what the building stages recorded in out.ex, which may be null, then lays the streaks
// whether or not there were any quads. Below detail 3 nothing is added.
void wu3Night(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu) {
  using namespace night_impl;
  if (t.detail() < 3) return;
  wu3Tile* x = out.ex.get();
  if (x && (!x->washes.empty() || !x->halos.empty())) {
    std::shared_ptr<wsMesh> glow;
    // An existing lamp pool mesh is reused, so the quads join its node and a new one is added only
    // when none is found.
    for (auto& n : out.nodes)
      if (n.mesh && n.mesh->Name == "lampPools") glow = n.mesh;
    if (!glow && newMesh) {
      glow = newMesh("lampPools");
      addGlowNode(out, glow, 1500);
    }
    if (glow) {
      for (const auto* list : {&x->washes, &x->halos})
        for (auto& q : *list) {
          // A quad that would take the mesh past 65000 vertices ends both loops. Washes go first,
          // so halos are the first to be lost.
          if (glow->P.size() + 4 > 65000) goto drawn;
          w3Quad(*glow, q.p, {w3UV{0, 1}, {1, 1}, {1, 0}, {0, 0}}, q.n);
        }
    drawn:;
    }
  }
  wu3Streaks(t, grid, newMesh, out, mpu);
}

void wu3Streaks(wtTileIn& t, wtGround& grid, const NewMeshFn& newMesh, wl2Out& out, double mpu) {
  using namespace night_impl;
  // The lights are read back from the lines of tile.xml, so the stages that write light lines must
  // have run before this one.
  auto lights = wlpLights(out.xmlMore);
  if (lights.empty()) return;
  struct Seg {
    double ax, az, bx, bz;
  };
  std::vector<Seg> segs;
  for (auto& r : t.Roads) {
    if (r.Pts.size() < 2 || r.Bridge == 1) continue;
    // A road with no surface given counts as paved.
    if (!r.Surface.empty() && r.Surface != "asphalt" && r.Surface != "paved" && r.Surface != "concrete") continue;
    for (size_t i = 1; i < r.Pts.size(); ++i)
      segs.push_back({r.Pts[i - 1][0] * mpu, r.Pts[i - 1][1] * mpu, r.Pts[i][0] * mpu, r.Pts[i][1] * mpu});
  }
  if (segs.empty()) return;
  auto surf = wlpSurfaces(out.nodes);
  double lift = wg3On(t) ? 0.04 : 0;
  double T = t.Units * mpu;
  // Each street light's nearest road point, found on the workers; the streaks are then
  // laid one light after another.
  struct Near {
    double best = INFINITY, x = 0, z = 0;
    // seg stays null for lights of another class and for lights whose distances are NaN; the
    // laying loop skips both.
    const Seg* seg = nullptr;
  };
  std::vector<Near> nearest(lights.size());
  // Each worker writes only the slot of its own light and merely reads segs, so no lock is needed.
  // The stored pointers stay valid because segs no longer changes.
  m3Par(0, int64_t(lights.size()), [&](int64_t i) {
    const wlpLight& q = lights[size_t(i)];
    if (q.c != 0) return;
    Near& n = nearest[size_t(i)];
    for (auto& s : segs) {
      double ex = s.bx - s.ax, ez = s.bz - s.az, L = ex * ex + ez * ez;
      // tt is the place along the segment, held between its ends. A segment of zero length uses
      // its start point instead of dividing by zero.
      double tt = L == 0 ? 0 : std::clamp(((q.x - s.ax) * ex + (q.z - s.az) * ez) / L, 0.0, 1.0);
      double px = s.ax + ex * tt, pz = s.az + ez * tt;
      double d = std::hypot(q.x - px, q.z - pz);
      if (d < n.best) n.best = d, n.x = px, n.z = pz, n.seg = &s;
    }
  });
  std::shared_ptr<wsMesh> m;
  int laid = 0;
  for (size_t i = 0; i < lights.size(); ++i) {
    const wlpLight& q = lights[i];
    // Only streaks really laid count towards the 900, not the lights skipped below.
    if (laid >= 900) break;
    if (q.c != 0) continue;
    const double best = nearest[i].best, nx = nearest[i].x, nz = nearest[i].z;
    const Seg* near = nearest[i].seg;
    if (!near || !(best <= 9)) continue;
    double ex = near->bx - near->ax, ez = near->bz - near->az, len = std::hypot(ex, ez);
    if (len < 0.1) continue;
    double ux = ex / len, uz = ez / len;
    // The streak is centred 60 % of the way from the light to the road: a light at z 59 beside a
    // road at z 50 gives 59 − 5.4 = 53.6.
    double cx = q.x + 0.6 * (nx - q.x), cz = q.z + 0.6 * (nz - q.z);
    if (!(cx >= 2 && cz >= 2 && cx <= T - 2 && cz <= T - 2)) continue;
    // The mesh is made at the first streak, so a tile without any gets neither mesh nor node.
    if (!m) {
      if (!newMesh) return;
      m = newMesh("wetStreaks");
    }
    ++laid;
    uint32_t prevL = 0, prevR = 0;
    int row = 0;
    // Five rows across a strip 15 m long and 1.8 m wide, parallel to the road. The height is taken
    // at each corner, so the strip can follow uneven ground.
    for (double v : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
      uint32_t idx[2];
      int k = 0;
      for (double s : {-1.0, 1.0}) {
        // The centre may be as little as 2 m from the tile's edge while the strip reaches 7.5 m
        // along the road, so corners are pulled back onto the tile.
        double x = std::clamp(cx + ux * v * 7.5 + s * (-uz) * 0.9, 0.0, T);
        double z = std::clamp(cz + uz * v * 7.5 + s * ux * 0.9, 0.0, T);
        double y = surf.top(grid, x, z, q.y - 3, lift) + 0.03 + 0.01;
        idx[k++] = uint32_t(m->addVert({float(x), float(y), float(z)}, {0, 1, 0}, {float(0.5 * s + 0.5), float(0.5 * v + 0.5)}));
      }
      // The first row has nothing behind it; each later one is joined to the row before by two
      // triangles.
      if (row++ > 0) {
        wsTriUp(*m, prevL, prevR, idx[1]);
        wsTriUp(*m, prevL, idx[1], idx[0]);
      }
      prevL = idx[0];
      prevR = idx[1];
    }
  }
  if (m && !m->Idx.empty()) addGlowNode(out, m, 1200);
}

void wu3Finish(wtTileIn& t, std::vector<wsNode>& nodes) {
  if (t.detail() < 3) return;
  for (auto& n : nodes) {
    if (!n.Mesh) continue;
    const std::string& name = n.Mesh->Name;
    if (night_impl::kDecorParts.count(name)) n.Hidden = true;
    if (name.size() >= 10 && name.compare(0, 10, "bld3_coreN") == 0) {
      // The mesh stays in the node list but is neither drawn nor casts shadows.
      n.NonRender = true;
      n.Shadows = false;
    }
  }
}

// An empty set name leaves out the wet line only; the decor line is still written.
std::vector<std::string> wu3MoreXML(const wtTileIn& t, const std::string& set, const std::vector<wsMaterial>& mats,
                                    const std::vector<wsNode>& nodes) {
  using namespace night_impl;
  if (t.detail() < 3) return {};
  std::vector<std::string> lines, parts;
  if (!set.empty()) {
    std::set<std::string> taken;
    SharedSetPtr cur;
    bool curKnown = false;
    for (auto& n : nodes) {
      // The cap follows node order, since the sorting comes later: the first 96 matching meshes
      // get in.
      if (parts.size() >= 96) break;
      if (!n.Mesh || n.Material < 0 || size_t(n.Material) >= mats.size() || taken.count(n.Mesh->Name)) continue;
      const auto& mat = mats[size_t(n.Material)];
      std::string r = mat.Name.rfind("wm3_", 0) == 0 ? mat.Name.substr(4) : mat.Name;
      if (!kWetLook.count(r) || mat.Texture.find(set) == std::string::npos) continue;
      taken.insert(n.Mesh->Name);
      std::string suffix;
      if (kSeasonLook.count(r) && lx3On(t)) {
        // The shared sheets are asked for at most once, and only when a material needs them.
        // curKnown is separate from cur so that a null answer isn't asked for again.
        if (!curKnown) {
          cur = wl3SharedSheets();
          curKnown = true;
        }
        // Both sheets must be in the very set the tile uses, or the part gets neither attribute.
        if (cur && cur->name == set && cur->files.count(r + "_snow") && cur->files.count(r + "_dust"))
          suffix = fmt::format(" s=\"../{0}/{1}_snow.dds\" u=\"../{0}/{1}_dust.dds\"", set, r);
      }
      parts.push_back(fmt::format("<part n=\"{}\" d=\"../{}/{}_wd.dds\" g=\"../{}/{}_wg.dds\"{}/>", xmlAttr(n.Mesh->Name), set, r,
                                  set, r, suffix));
    }
  }
  // Sorting makes the line independent of the order of the nodes.
  std::sort(parts.begin(), parts.end());
  if (!parts.empty()) {
    std::string l = "  <wet>";
    for (auto& p : parts) l += p;
    lines.push_back(l + "</wet>");
  }
  std::set<std::string> decor;
  for (auto& n : nodes)
    if (n.Mesh && kDecorParts.count(n.Mesh->Name)) decor.insert(n.Mesh->Name);
  if (!decor.empty()) {
    std::string d;
    for (auto& name : decor) d += (d.empty() ? "" : " ") + name;
    lines.push_back("  <decor parts=\"" + d + "\"/>");
  }
  return lines;
}

}  // namespace ov::tile
