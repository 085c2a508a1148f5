// The shared land models the game mod places where tile.xml lists them: turbine head
// and rotor, lift chair, steam puff, sprinkler spray, fallen leaf, deer, gull and
// alligator, in one scene file with its shapes file.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "world/tile/kit/mesh.h"
namespace ov::tile {
// The nine meshes, shape ids 1..9 in order.
std::vector<std::shared_ptr<wsMesh>> lx3ModelMeshes();
// "lx3_models.i3d" and "lx3_models.i3d.shapes" → their bytes (the same in every run).
std::map<std::string, std::string> lx3ModelFiles();
}  // namespace ov::tile
