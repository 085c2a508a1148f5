// The puddles' wet look: two tiny flat-colour textures in the tile folder, the wet
// one on the puddle material, the icy one kept for the winter look.
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "world/tile/kit/dds.h"
#include "world/tile/ground/stages.h"
#include "world/tile/land/stages.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/tile_files.h"
namespace ov::tile {
namespace {
// Writes an 8 × 8 opaque picture of one colour; false when the file could not be written.
bool puddleWriteFlat(const std::filesystem::path& p, uint8_t r, uint8_t g, uint8_t b) {
  ddsImage im(8, 8);
  for (size_t i = 0; i < im.Pix.size(); i += 4) im.Pix[i] = r, im.Pix[i + 1] = g, im.Pix[i + 2] = b, im.Pix[i + 3] = 255;
  try {
    wtWriteFile(p, encodeDDS(im));
    return true;
  } catch (const std::exception&) {
    return false;  // the material keeps the look it was given
  }
}
}  // namespace

std::vector<wsMaterial> lx3PuddleLook(const std::filesystem::path& dir, std::vector<wsMaterial> mats,
                                      const std::vector<wsNode>&, const wsMesh& puddles) {
  if (puddles.Idx.empty()) return mats;
  wsMaterial* target = nullptr;
  for (auto& m : mats)
    if (m.Name == "wt3_puddle") {
      target = &m;
      break;
    }
  if (!target) return mats;
  if (!puddleWriteFlat(dir / "lx3_puddle.dds", 18, 20, 23)) return mats;
  if (!puddleWriteFlat(dir / "lx3_puddle_ice.dds", 186, 196, 204)) return mats;
  target->Texture = "lx3_puddle.dds";
  return mats;
}

}  // namespace ov::tile
