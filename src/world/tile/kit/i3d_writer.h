// The i3D 1.6 scene text of every model file we write: files, materials, the
// external shapes file and the node tree (with night layers nested or grouped).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "world/tile/kit/mesh.h"
namespace ov::tile {

// "&", "<", ">" and '"' escaped in one pass; everything else, apostrophes included, unchanged.
std::string xmlAttr(std::string_view s);

// The whole document. Throws ov::Error when a node has no mesh, a material index
// outside the list, or a translation that is not finite.
std::string writeTileI3D(std::string_view name, std::string_view shapesFile, const std::vector<wsMaterial>& mats,
                         const std::vector<wsNode>& nodes);

// The element of one custom-shader material; files maps file names to their ids.
std::string wsShaderMaterial(int64_t materialId, std::string_view diffuse, std::string_view specular,
                             const std::map<std::string, int64_t, std::less<>>& files, const wsMaterial& m);

}  // namespace ov::tile
