// The player's home as a model of its own: the reduced build of the home's tile that
// keeps only its glow, the cached home folder and the porch line read back.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "shell/config.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/night.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {

inline constexpr int kHomeRevision = 22;

struct wu3HomeAnswer {
  std::filesystem::path dir;
  bool found = false, has = false;
  w3V3 porch{0, 0, 0};
};
// The answer a porch line gives for the folder: found only with its home.i3d.
wu3HomeAnswer wu3HomeRead(const std::filesystem::path& dir, std::string_view porch);
// The reduced tile build: the "homeLit" mesh (or none) and the tile's home extras.
struct wu3HomeBuilt {
  std::shared_ptr<wsMesh> mesh;
  wu3Home home;
};
wu3HomeBuilt wu3HomeMesh(const wtTileIn& t, double mpu);
// The folder of one home below the exchange folder: numbers and a hash, never the id.
std::filesystem::path wu3HomeDir(const std::filesystem::path& gameFolder, int64_t x, int64_t y, const std::string& id,
                                 double u, double v, double mpu);
// Finds or builds the cached home model. Throws the fetch's, the build's or a write's error.
wu3HomeAnswer wu3HomeGlow(const std::filesystem::path& gameFolder, int64_t x, int64_t y, const std::string& id,
                          double u, double v, double mpu, const shell::Config& c);
// The id as the mod's request gives it, counted in code points (an invalid byte counts
// as U+FFFD): past 64 it keeps 63 and "…".
std::string wu3HomeId(std::string_view id);

}  // namespace ov::tile
