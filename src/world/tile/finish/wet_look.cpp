// Puddles: laid along road centre lines at hashed gaps, so a tile always gets the same.
#include "world/tile/finish/wet_look.h"

#include <algorithm>
#include <cmath>

#include "world/tile/finish/build_passes.h"
#include "world/tile/kit/gen2_prims.h"
#include "world/tile/kit/geometry_kit.h"
#include "world/tile/ground/ground_ops.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/image_kit.h"

namespace ov::tile {
namespace wet_impl {
// Indexed by the shade class: 0 shaded, 1 partly shaded, 2 in the sun. The order must match the
// choice of cls below.
constexpr const char* kClasses[3] = {"ovwPuddles", "ovwPuddlesPart", "ovwPuddlesSun"};
constexpr double kPi = 3.14159265358979323846;
}  // namespace wet_impl

// Walks each accepted road point by point, counting a gap down; where it runs out, a spot is moved
// sideways, scored for shade and drawn as a fan into its class's mesh. Every choice comes from
// hashes of positions and of the road's index, so reordering the roads can move puddles.
std::vector<std::shared_ptr<wsMesh>> wl3Puddles(const wtTileIn& t, const NewMeshFn& newMesh, double mpu) {
  using namespace wet_impl;
  double T = t.Units * mpu;
  std::shared_ptr<wsMesh> mesh[3];
  int laid = 0;
  const std::optional<wta3Photo> photo = wta3PhotoOf(t, mpu);
  auto Hp = [](double x, double z) { return wl2Hash(x, z); };
  for (size_t i = 0; i < t.Roads.size(); ++i) {
    const auto& r = t.Roads[i];
    // The width test is written as a negated range so that a NaN width is refused too. Heights
    // must match the points one to one because both are read with the same index.
    if (r.Pts.size() < 2 || r.Y.size() != r.Pts.size() || !(r.Width >= 4 && r.Width <= 60) || r.Bridge == 1 || r.Layer != 0)
      continue;
    if (!r.Surface.empty() && r.Surface != "asphalt" && r.Surface != "paved" && r.Surface != "concrete") continue;
    wtPts pts;
    std::vector<double> ys;
    for (size_t k = 0; k < r.Pts.size(); ++k) {
      pts.push_back({r.Pts[k][0] * mpu, r.Pts[k][1] * mpu});
      ys.push_back(r.Y[k] - t.HMin);
    }
    auto [p, y] = wl2Dense(pts, ys, 1);
    // Grows with the width up to 20 m: a 5 m road gives 0.085, a road of 20 m or more 0.115.
    double lift = std::min(r.Width, 20.0) * 0.002 + 0.05 + 0.025;
    double g = 6 + 14 * wl2HashI(w3TruncI(double(i) * 31.7), 25);
    double half = r.Width * 0.5;
    for (size_t h = 1; h < p.size(); ++h) {
      double ux = p[h][0] - p[h - 1][0], uz = p[h][1] - p[h - 1][1], L = std::hypot(ux, uz);
      g -= L;
      if (g > 0) continue;
      // The next gap is drawn before the spot is judged, so a refused spot still uses up its gap.
      // It also replaces a g that a NaN length has spoiled.
      g = 14 + 18 * Hp(p[h][0], p[h][1]);
      // Leaves this road only; later roads stop here as well at their first due spot, since the
      // count runs over the whole tile and all classes.
      if (laid >= 400) break;
      if (!(L > 0)) continue;  // a repeated point has no direction
      ux /= L, uz /= L;
      double nx = -uz, nz = ux;
      double off = (2 * Hp(p[h][1], p[h][0]) - 1) * std::max(0.0, half - 1.2);
      double cx = p[h][0] + nx * off, cz = p[h][1] + nz * off;
      // Keeps the centre 1 m inside the tile's edge. A NaN centre fails the comparisons and is
      // skipped.
      if (!(cx >= 1 && cz >= 1 && cx <= T - 1 && cz <= T - 1)) continue;
      double s = 0;
      for (auto& tree : t.Trees) {
        if (tree.size() < 2) continue;
        double d = std::hypot(tree[0] * mpu - cx, tree[1] * mpu - cz);
        // Shade falls off linearly: a tree 3.5 m away adds 0.5, one at 7 m nothing, and several
        // trees add up.
        if (d < 7) s += 1 - d / 7;
      }
      // The share of dark green on the ground photo around the spot, of the spots it covers.
      if (photo) {
        // Spots the photo doesn't cover are left out of the share: 2 green of 4 answered adds 0.5.
        int answered = 0, green = 0;
        for (auto [dx, dz] : {std::pair{0.0, 0.0}, {3.0, 0.0}, {-3.0, 0.0}, {0.0, 3.0}, {0.0, -3.0}}) {
          const auto px = photo->at(cx + dx, cz + dz);
          if (!px.found) continue;
          ++answered;
          const wta3RGB toned = wta3Tone(px.r, px.g, px.b);
          if (wta3Kind(toned.r, toned.g, toned.b).cls == 4) ++green;
        }
        if (answered > 0) s += double(green) / answered;
      }
      for (auto& b : t.Bld) {
        if (b.Pts.size() <= 2 || !(b.Height >= 6)) continue;
        for (auto& c : b.Pts)
          if (std::hypot(c[0] * mpu - cx, c[1] * mpu - cz) < 6) {
            s += 0.3;
            break;
          }
      }
      // One tall building (0.3) makes a spot partly shaded, two (0.6) shaded.
      int cls = s >= 0.6 ? 0 : s >= 0.2 ? 1 : 2;
      // Meshes are made on first need, so the maker is called in the order the classes turn up,
      // while the result is in class order.
      if (!mesh[cls]) {
        if (!newMesh) return {};
        mesh[cls] = newMesh(kClasses[cls]);
      }
      wsMesh& m = *mesh[cls];
      double rad = std::min(half - 0.3, 0.4 + 0.7 * Hp(cx, cz + 7));
      double a = 0.7 + 1.3 * Hp(cx + 3, cz);
      float fy = float(y[h] + lift);
      // The centre goes in first and the 12 rim points follow it, which the triangle indices below
      // rely on: 13 vertices and 36 indices a puddle.
      uint32_t centre = uint32_t(m.addVert({float(cx), fy, float(cz)}, {0, 1, 0}, {0.5f, 0.5f}));
      for (int I = 0; I < 12; ++I) {
        // The factor only pulls the rim inwards, from 1 down to 0.75, so rad and a stay the outer
        // limits.
        double th = 2 * kPi * I / 12, M = 0.75 + 0.25 * Hp(cx + I, cz - I);
        double vx = cx + M * (std::sin(th) * rad * nx + std::cos(th) * a * ux);
        double vz = cz + M * (std::sin(th) * rad * nz + std::cos(th) * a * uz);
        m.addVert({float(vx), fy, float(vz)}, {0, 1, 0}, {0.5f, 0.5f});
      }
      for (uint32_t I = 0; I < 12; ++I) wsTriUp(m, centre, centre + 1 + I, centre + 1 + (I + 1) % 12);
      ++laid;
    }
  }
  std::vector<std::shared_ptr<wsMesh>> out;
  for (auto& m : mesh)
    if (m) out.push_back(m);
  return out;
}

wtMatsNodes wl3EnvLook(wtTileIn& t, const fs::path& dir, std::vector<wsMaterial> mats, std::vector<wsNode> nodes, double mpu,
                       const NewMeshFn& newMesh) {
  auto meshes = wl3Puddles(t, newMesh, mpu);
  if (meshes.empty()) return {std::move(mats), std::move(nodes)};
  wsMaterial m;
  m.Name = "wt3_puddle";
  m.Color = "0.07 0.08 0.09 1";
  m.Spec = "0.97 1 0";
  mats.push_back(m);
  for (auto& mesh : meshes) {
    wsNode n;
    n.Mesh = mesh;
    // The puddle material was just appended, so the last index is its own and those of the
    // existing nodes stay valid.
    n.Material = int64_t(mats.size() - 1);
    n.ClipDist = 350;
    n.Hidden = true;
    nodes.push_back(std::move(n));
  }
  // The land-use look may give the material its puddle texture.
  mats = lx3PuddleLook(dir, std::move(mats), nodes, *meshes.front());
  return {std::move(mats), std::move(nodes)};
}

}  // namespace ov::tile
