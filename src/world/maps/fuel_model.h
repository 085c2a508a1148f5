// The fuel-station model: a canopy on four posts over two pump islands, written once
// per exchange folder below world/props and named to the mod by worldFuelModel.
#pragma once
#include <filesystem>
#include <memory>
#include <vector>
#include "world/tile/kit/mesh.h"
namespace ov::world {
namespace fs = std::filesystem;

// The model's version goes into its folder name, so a new model never overwrites an old one.
inline constexpr int kFuelModelVersion = 2;
// <exchange>/world/props/fuel2.
fs::path wfModelFolder(const fs::path& gameFolder);
// The full path of fuel.i3d, writing the model first when the scene file is missing.
// Throws the file system's error.
fs::path wfModelReady(const fs::path& gameFolder);
// The eight meshes in file order (shape ids 1 to 8).
std::vector<std::shared_ptr<tile::wsMesh>> wfModelMeshes();
// Creates the folder and writes fuel.i3d.shapes, then fuel.i3d (the mark of a finished model).
void wfWriteModel(const fs::path& folder);
}  // namespace ov::world
