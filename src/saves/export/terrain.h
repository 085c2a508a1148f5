// The saved terrain and the script sandbox that road baking works with: the save's
// 16-bit height picture sampled at world positions, the scene's number reader, and a
// Lua state fit for running an outside mod's placement scripts.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>
#include "base/lua.h"
#include "saves/export/xml_tree.h"
namespace ov::saves {

// Larger pictures than this per side are no height map we know how to adapt.
inline constexpr uint32_t kMaxHeightmapSide = 16385;

struct heightmap {
  std::vector<uint16_t> img;  // rows top to bottom
  int w = 0, h = 0;
  double units = 1;  // world units between pixels
  double scale = 1;  // height of the sample 65535
  // Bilinear height at world (x, z); the origin is the picture's centre. NaN in, NaN out.
  double sample(double x, double z) const;
};

// Throws ov::Error: the open error, "terrain.heightmap.png: <decoder>", not 16-bit grey
// (also when a side is over kMaxHeightmapSide), or "too small".
heightmap loadHeightmap(const std::filesystem::path& path, double units, double scale);
// The same from the file's bytes.
heightmap heightmapFromBytes(std::string_view bytes, double units, double scale);

// The attribute as a whole finite decimal number, else def.
double attrFloat(const xnode& n, std::string_view name, double def);

// Memory one road baking's scripts may take.
inline constexpr size_t kSandboxMemory = 256u << 20;
std::unique_ptr<lua::Sandbox> newSandbox();
}  // namespace ov::saves
