/*
 * Builds each land model as a small mesh of boxes, beams, triangles and two-sided quads, then
 * writes them all as one scene. A builder fixes its mesh's name and shape id, and lx3ModelFiles
 * picks material, shadows and clip distance by that name, so a renamed mesh falls back to the
 * atlas material. Boxes are given by half sizes and a centre. Solid models take their surface from
 * atlas cells; puff, spray and leaf use pictures of their own.
 */
#include "world/tile/land/landuse/land_models.h"

#include <cmath>
#include <numbers>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/land/landuse/land_kit.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/shapes_file.h"
namespace ov::tile {
namespace {
constexpr double kLmPi = std::numbers::pi;
constexpr uint8_t kLmSeed = 0x4c;  // fixed, so the shared set's bytes never change

using LmUV = std::array<w3UV, 4>;
constexpr LmUV kLmWhole{{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};

// Adds the quad once with n and once with -n, so a flat sheet has a face for either side.
void lmTwice(wsMesh& m, const std::array<w3V3, 4>& p, const LmUV& uv, w3V3 n) {
  w3Quad(m, p, uv, n);
  w3Quad(m, p, uv, {-n[0], -n[1], -n[2]});
}

std::shared_ptr<wsMesh> lmHead() {
  auto m = std::make_shared<wsMesh>("lx3_head", 1);
  // The quarter turn lays the half length 6.2 along z, so the box runs from z = -1.7 to 10.7 and
  // hides the nose cone's base at z = -1.2.
  lx3Box(*m, 8, 7, kLmPi / 2, 6.2, 1.9, 1.9, {0, 0, 4.5});
  for (int j = 0; j < 12; ++j) {
    const double a0 = 2 * kLmPi * j / 12, a1 = 2 * kLmPi * (j + 1) / 12, mid = (a0 + a1) / 2;
    lx3Tri(*m, 8, {1.7 * std::cos(a0), 1.7 * std::sin(a0), -1.2}, {1.7 * std::cos(a1), 1.7 * std::sin(a1), -1.2},
           {0, 0, -4.2}, {std::cos(mid), std::sin(mid), -0.5});
  }
  return m;
}

std::shared_ptr<wsMesh> lmRotor() {
  auto m = std::make_shared<wsMesh>("lx3_rotor", 2);
  // Stations along a blade as {radius, chord}. Neighbouring sections share a station, so the four
  // quads join without gaps. The chord is split 0.3 to 0.7 about the blade's axis: at the tip, 0.7
  // * 0.5 = 0.35 to one side.
  static constexpr double kSt[5][2] = {{1.8, 3.6}, {12, 3}, {30, 2}, {44, 1.2}, {50, 0.5}};
  for (int k = 0; k < 3; ++k) {
    const double g = 2 * kLmPi * k / 3;
    // D points out along the blade and P across it, both at right angles to z, the axis the blades
    // are spread around.
    const w3V3 D{std::cos(g), std::sin(g), 0}, P{-std::sin(g), std::cos(g), 0};
    const auto at = [&](double r, double c, double z) {
      return w3V3{r * D[0] + c * P[0], r * D[1] + c * P[1], z};
    };
    for (int s = 0; s < 4; ++s) {
      const double r0 = kSt[s][0], c0 = kSt[s][1], r1 = kSt[s + 1][0], c1 = kSt[s + 1][1];
      // The last section, radius 44 to 50, takes the red and white bands of cell 28.
      const lx3Region rg = lx3Reg(s == 3 ? 28 : 8);
      const LmUV uv{{{float(rg.ua), float(rg.vb)}, {float(rg.ub), float(rg.vb)}, {float(rg.ub), float(rg.va)},
                     {float(rg.ua), float(rg.va)}}};
      lmTwice(*m, {at(r0, -0.3 * c0, -3.0), at(r0, 0.7 * c0, -3.1), at(r1, 0.7 * c1, -3.1), at(r1, -0.3 * c1, -3.0)}, uv,
              {0, 0, -1});
    }
  }
  return m;
}

std::shared_ptr<wsMesh> lmChair() {
  auto m = std::make_shared<wsMesh>("lx3_chair", 3);
  // The chair hangs from y = 0: this bar reaches down to -2.8, and the seat's underside is at -2.9
  // - 0.05 = -2.95.
  lx3Box(*m, 9, 7, 0, 0.05, 1.4, 0.05, {0, -1.4, 0});
  lx3Box(*m, 9, 7, 0, 0.05, 0.05, 0.9, {0, -2.75, 0});
  lx3Box(*m, 29, 7, 0, 0.3, 0.05, 0.95, {0.25, -2.9, 0});
  lx3Box(*m, 29, 7, 0, 0.04, 0.35, 0.95, {-0.05, -2.55, 0});
  lx3Box(*m, 9, 7, 0, 0.03, 0.03, 0.95, {0.55, -2.45, 0});
  return m;
}

std::shared_ptr<wsMesh> lmPuff() {
  auto m = std::make_shared<wsMesh>("lx3_puff", 4);
  for (int k = 0; k < 3; ++k) {
    // Steps of 60 degrees over half a circle are enough, because each quad passes through the
    // centre and has two sides.
    const double g = kLmPi * k / 3, dx = std::cos(g), dz = std::sin(g);
    lmTwice(*m, {{{-dx, -1, -dz}, {dx, -1, dz}, {dx, 1, dz}, {-dx, 1, -dz}}}, kLmWhole, {-dz, 0, dx});
  }
  lmTwice(*m, {{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}}}, kLmWhole, {0, 1, 0});
  return m;
}

std::shared_ptr<wsMesh> lmSpray() {
  auto m = std::make_shared<wsMesh>("lx3_spray", 5);
  for (int k = 0; k < 5; ++k) {
    const double d = (k - 2) * 0.22, sx = std::cos(d), sz = -std::sin(d);
    // Border point of a strip at step l of 6. The height starts at 0.3, peaks near 0.7 at t = 0.45
    // and ends at 0.1, while the half width grows from 0.1 to 0.35.
    const auto edge = [&](int l, double side) {
      const double t = l / 6.0, w = 0.25 * t + 0.1;
      return w3V3{4 * t * std::sin(d) + side * w * sx, 0.3 + 1.8 * t - 2 * t * t, 4 * t * std::cos(d) + side * w * sz};
    };
    for (int l = 1; l <= 6; ++l) {
      const float v0 = float((l - 1) / 6.0), v1 = float(l / 6.0);
      lmTwice(*m, {edge(l - 1, -1), edge(l - 1, 1), edge(l, 1), edge(l, -1)}, {{{0, v0}, {1, v0}, {1, v1}, {0, v1}}},
              {0, 1, 0});
    }
  }
  return m;
}

std::shared_ptr<wsMesh> lmLeaf() {
  auto m = std::make_shared<wsMesh>("lx3_leaf", 6);
  lmTwice(*m, {{{-0.04, 0, -0.025}, {0.04, 0, -0.025}, {0.04, 0, 0.025}, {-0.04, 0, 0.025}}}, kLmWhole, {0, 1, 0});
  return m;
}

std::shared_ptr<wsMesh> lmDeer() {
  auto m = std::make_shared<wsMesh>("lx3_deer", 7);
  lx3Box(*m, 30, 7, 0, 0.62, 0.24, 0.2, {0, 0.95, 0});
  lx3Beam(*m, 30, 0.18, 0.16, {0.5, 1.05, 0}, {0.78, 1.5, 0}, {0, 0, 1});
  lx3Box(*m, 30, 7, 0, 0.17, 0.09, 0.08, {0.9, 1.52, 0});
  for (const double z : {0.07, -0.07}) lx3Box(*m, 30, 7, 0, 0.03, 0.07, 0.02, {0.76, 1.66, z});
  for (const double x : {0.45, -0.45})
    for (const double z : {0.12, -0.12}) lx3Box(*m, 30, 7, 0, 0.04, 0.42, 0.04, {x, 0.4, z});
  lx3Box(*m, 1, 7, 0, 0.05, 0.08, 0.05, {-0.64, 1.02, 0});
  return m;
}

std::shared_ptr<wsMesh> lmGull() {
  auto m = std::make_shared<wsMesh>("lx3_gull", 8);
  lx3Box(*m, 31, 7, 0, 0.17, 0.07, 0.06, {0, 0.17, 0});
  lx3Box(*m, 31, 7, 0, 0.05, 0.045, 0.04, {0.17, 0.25, 0});
  lx3Box(*m, 24, 7, 0, 0.025, 0.01, 0.01, {0.235, 0.24, 0});
  lx3Box(*m, 31, 3, 0, 0.16, 0.02, 0.075, {-0.03, 0.2, 0});
  for (const double z : {0.025, -0.025}) lx3Box(*m, 24, 7, 0, 0.007, 0.05, 0.007, {0.01, 0.05, z});
  return m;
}

std::shared_ptr<wsMesh> lmGator() {
  auto m = std::make_shared<wsMesh>("lx3_gator", 9);
  lx3Box(*m, 23, 7, 0, 0.75, 0.14, 0.24, {0, 0.16, 0});
  lx3Box(*m, 23, 7, 0, 0.22, 0.09, 0.15, {0.95, 0.12, 0});
  lx3Box(*m, 23, 7, 0, 0.18, 0.06, 0.09, {1.3, 0.09, 0});
  // The half height shrinks as fast as the centre drops, so each tail piece keeps its underside at
  // y = 0.03. A step of 0.36 with half length 0.19 makes neighbours overlap by 0.02.
  for (int k = 0; k < 4; ++k)
    lx3Box(*m, 23, 7, 0, 0.19, 0.1 - 0.02 * k, 0.17 - 0.035 * k, {-0.95 - 0.36 * k, 0.13 - 0.02 * k, 0});
  for (const double x : {0.5, -0.45})
    for (const double z : {0.3, -0.3}) lx3Box(*m, 23, 7, 0.4, 0.12, 0.06, 0.07, {x, 0.06, z});
  return m;
}
}  // namespace

std::vector<std::shared_ptr<wsMesh>> lx3ModelMeshes() {
  std::vector<std::shared_ptr<wsMesh>> all{lmHead(), lmRotor(), lmChair(), lmPuff(), lmSpray(),
                                           lmLeaf(), lmDeer(),  lmGull(),  lmGator()};
  // Dropping an empty mesh renumbers nothing; the others keep the ids their builders set.
  std::erase_if(all, [](const auto& m) { return m->Idx.empty(); });
  return all;
}

std::map<std::string, std::string> lx3ModelFiles() {
  const auto meshes = lx3ModelMeshes();
  // A material's position here is the index n.Material uses below, so the two must change
  // together.
  std::vector<wsMaterial> mats(4);
  mats[0].Name = "lx3_mod", mats[0].Texture = "lx3_atlas.dds", mats[0].Spec = "0.3 1 0";
  mats[1].Name = "lx3_puff", mats[1].Texture = "lx3_puff.dds", mats[1].Spec = "0 1 0", mats[1].Blend = true;
  mats[2].Name = "lx3_spray", mats[2].Texture = "lx3_spray.dds", mats[2].Spec = "0.5 1 0", mats[2].Blend = true;
  mats[3].Name = "lx3_leaf", mats[3].Texture = "lx3_leaf.dds", mats[3].Spec = "0.1 1 0", mats[3].Blend = true;
  std::vector<wsNode> nodes;
  for (const auto& m : meshes) {
    wsNode n;
    n.Mesh = m;
    const std::string& nm = m->Name;
    n.Material = nm == "lx3_puff" ? 1 : nm == "lx3_spray" ? 2 : nm == "lx3_leaf" ? 3 : 0;
    n.Shadows = n.Material == 0;
    n.ClipDist = (nm == "lx3_head" || nm == "lx3_rotor" || nm == "lx3_puff") ? 6000
                 : (nm == "lx3_leaf" || nm == "lx3_gull")                    ? 250
                                                                             : 3000;
    nodes.push_back(std::move(n));
  }
  // Shapes and nodes come from the same mesh list, and the shapes file's key must equal the name
  // written into the scene.
  return {{"lx3_models.i3d.shapes", writeI3DShapesBytes(meshes, kLmSeed)},
          {"lx3_models.i3d", writeTileI3D("ovwLandModels", "lx3_models.i3d.shapes", mats, nodes)}};
}

}  // namespace ov::tile
