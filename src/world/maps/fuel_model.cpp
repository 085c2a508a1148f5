/*
 * Builds a fuel station out of boxes and writes it as a scene file with a shapes file beside it.
 * One table drives everything: row i supplies the name and flags of mesh i, material i and node i,
 * so the three lists must stay in the same order. A request for the model goes through
 * wfModelReady, which writes both files only when the scene is missing. All sizes are in metres
 * with y pointing up and the ground at 0.
 */
#include "world/maps/fuel_model.h"
#include <memory>
#include <string>
#include <vector>
#include "shell/config.h"
#include "world/tile/kit/i3d_writer.h"
#include "world/tile/kit/shapes_file.h"
#include "world/tile/kit/primitive_kit.h"
#include "world/tile/kit/tile_files.h"
namespace ov::world {
namespace {
using tile::wsMaterial;
using tile::wsMesh;
using tile::wsNode;

constexpr uint8_t kFuelShapesSeed = 0x2f;  // fixed, so the file is the same on every PC
constexpr double kFuelTile = 4;            // texture repeat length of every box

// The mesh takes its name and solid flag from here; colour and spec are passed on as text to the
// material, the last three fields to the scene node.
struct FuelPart {
  const char* mesh;
  bool solid;
  const char* material;
  const char* color;
  const char* spec;
  bool isStatic, shadows;
  int64_t clip;
};
// One row per mesh, node and material, in file order (the shape id is the row number + 1).
constexpr FuelPart kFuelParts[] = {
    {"fuelRoof", false, "fuelRoof", "0.82 0.83 0.84 1", "0.3 1 0", false, true, 1500},
    {"fuelFascia", false, "fuelFascia", "0.13 0.42 0.38 1", "0.45 1 0", false, true, 1500},
    {"fuelPosts", true, "fuelSteel", "0.72 0.73 0.74 1", "0.5 1 0", true, true, 1000},
    {"fuelIslands", true, "fuelConcrete", "0.62 0.61 0.58 1", "0.15 1 0", true, false, 800},
    {"fuelPumps", true, "fuelPump", "0.88 0.88 0.86 1", "0.4 1 0", true, true, 800},
    {"fuelScreens", false, "fuelScreen", "0.05 0.07 0.09 1", "0.8 1 0", false, false, 300},
    {"fuelStripe", false, "fuelStripe", "0.13 0.42 0.38 1", "0.45 1 0", false, false, 600},
    {"fuelLights", false, "fuelLight", "0.98 0.97 0.92 1", "0.2 1 0", false, false, 800},
};
// Indexes into the meshes, so the order must match the rows of kFuelParts: kPosts is 2, the third
// row, with shape id 3.
enum FuelMesh { kRoof, kFascia, kPosts, kIslands, kPumps, kScreens, kStripe, kLights };

// Takes half sizes and the centre. The mask picks the faces: 1 the four sides, 2 the top, 4 the
// bottom; 5 is sides and bottom, 7 the whole box.
void fuelBox(wsMesh& m, int mask, double hx, double hy, double hz, double x, double y, double z) {
  tile::l3Box(m, {x, y, z}, 0, hx, hy, hz, 0, kFuelTile, mask);
}

}  // namespace

std::vector<std::shared_ptr<wsMesh>> wfModelMeshes() {
  std::vector<std::shared_ptr<wsMesh>> ms;
  int64_t id = 1;
  for (auto& p : kFuelParts) {
    ms.push_back(std::make_shared<wsMesh>(p.mesh, id++));
    ms.back()->Solid = p.solid;
  }
  fuelBox(*ms[kRoof], 2, 7, 0.04, 4.5, 0, 5.82, 0);
  // Reaches 0.1 m past the roof on each side and from 5.2 to 5.8 m in height. It has no top face
  // because the roof at 5.86 m covers it.
  fuelBox(*ms[kFascia], 5, 7.1, 0.3, 4.6, 0, 5.5, 0);
  // Centre and half height are both 2.6, so the posts run from the ground to the fascia's lower
  // edge at 5.2 m.
  for (double px : {-4.4, 4.4})
    for (double pz : {-2.2, 2.2}) fuelBox(*ms[kPosts], 1, 0.2, 2.6, 0.2, px, 2.6, pz);
  for (double iz : {-2.2, 2.2}) {
    fuelBox(*ms[kIslands], 7, 5.2, 0.09, 0.6, 0, 0.09, iz);
    for (double qx : {-1.8, 1.8}) {
      // Stands on the island: 1.03 - 0.85 = 0.18 m, the island's top.
      fuelBox(*ms[kPumps], 7, 0.45, 0.85, 0.25, qx, 1.03, iz);
      // 1 cm larger than the pump on each side, so the two surfaces do not lie in one plane and
      // flicker.
      fuelBox(*ms[kStripe], 1, 0.46, 0.08, 0.26, qx, 1.63, iz);
      // One screen on each long side. Its outer face lies at 0.255 + 0.006 = 0.261 m, just clear
      // of the pump's face at 0.25 m.
      for (double s : {-1.0, 1.0}) fuelBox(*ms[kScreens], 1, 0.28, 0.16, 0.006, qx, 1.33, iz + 0.255 * s);
    }
  }
  for (double lx : {-4.6, -1.6, 1.6, 4.6})
    for (double lz : {-2.2, 2.2}) fuelBox(*ms[kLights], 4, 0.6, 0.01, 0.3, lx, 5.19, lz);
  return ms;
}

fs::path wfModelFolder(const fs::path& gameFolder) {
  return shell::vornFolder(gameFolder) / "world" / "props" / ("fuel" + std::to_string(kFuelModelVersion));
}

void wfWriteModel(const fs::path& folder) {
  fs::create_directories(folder);  // 0755 under the usual umask
  auto meshes = wfModelMeshes();
  std::vector<wsMaterial> mats;
  std::vector<wsNode> nodes;
  for (size_t i = 0; i < std::size(kFuelParts); i++) {
    auto& p = kFuelParts[i];
    wsMaterial mat;
    mat.Name = p.material;
    mat.Color = p.color;
    mat.Spec = p.spec;
    mats.push_back(std::move(mat));
    wsNode n;
    n.Mesh = meshes[i];
    // Counts from 0 here; the written scene shows the first material as id 1.
    n.Material = int64_t(i);
    n.Static = p.isStatic;
    n.Shadows = p.shadows;
    n.ClipDist = p.clip;
    nodes.push_back(std::move(n));
  }
  // Shapes go first: if this write throws, no new scene appears, and the next request writes both
  // files again.
  tile::wtWriteFile(folder / "fuel.i3d.shapes", tile::writeI3DShapesBytes(meshes, kFuelShapesSeed));
  tile::wtWriteFile(folder / "fuel.i3d", tile::writeTileI3D("ovwFuelStation", "fuel.i3d.shapes", mats, nodes));
}

fs::path wfModelReady(const fs::path& gameFolder) {
  fs::path dir = wfModelFolder(gameFolder);
  fs::path scene = dir / "fuel.i3d";
  std::error_code ec;
  // Only the scene's presence counts: it is written last.
  if (!fs::exists(fs::status(scene, ec)) || ec) wfWriteModel(dir);
  return scene;
}
}  // namespace ov::world
