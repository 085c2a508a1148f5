// Aerial pictures: a square around a World position stitched from the Hub's map tiles
// in the background, cached as DDS below world/aerial; the raw source pictures below
// world/map/raw and the cached map facts, which the ground photo of detail-3 tiles
// shares.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "bridge/bus.h"
#include "shell/config.h"
#include "world/tile/kit/dds.h"
namespace ov::tile {
namespace fs = std::filesystem;

inline constexpr int kAerialMaxZoom = 16;
inline constexpr int kAerialWorkers = 4;       // fetches at a time per build (the ground photo too)
inline constexpr size_t kAerialMaxTiles = 400;  // source tiles per picture
inline constexpr int kAerialKeep = 4;           // pictures left after a build
inline constexpr int kAerialBuildsAtOnce = 4;   // builds past this wait for a slot
inline constexpr std::chrono::seconds kAerialFailFor{15};
inline constexpr std::chrono::seconds kAerialFactsFor{300};
inline constexpr double kWorldUnits = 134217728;  // 2^27 World units across the map

struct aerialTile {
  int64_t z = 0, x = 0, y = 0;
  auto operator<=>(const aerialTile&) const = default;
};
struct AerialFacts {
  bool on = false;
  std::string attribution;
  bool ground = false;
};

// Puts the map facts and source pictures below into the ground photo fetch of detail-3
// tiles (its hooks), with errors as the fetch reads them. Called once at start-up.
void installGroundPhotoSource();

fs::path aerialRoot(const fs::path& gameFolder);
// The map facts through a cache of 300 s. Throws hubDo's error (the cache stays).
AerialFacts aerialInfoGround(const shell::Config& c);
AerialFacts aerialInfo(const shell::Config& c);  // the same; callers ignore `ground`
// The picture-source key of an attribution: its hash in base 36.
std::string aerialKey(std::string_view attribution);
// One 256 × 256 source picture through the raw cache world/map/raw/<key>/<z>/<x>_<y>.pic;
// none when the Hub has no picture (404) or its bytes are no picture. Throws the
// fetch's other errors.
std::optional<ddsImage> aerialPicture(const fs::path& gameFolder, const std::string& key, int64_t z, int64_t x,
                                      int64_t y, const shell::Config& c);
// The lowest zoom whose source pixel is at most 2^0.3 output pixels, within 0 … highest.
int aerialZoom(int highest, double unitsPerPixel);
// How many tiles aerialTiles gives, without making the list.
uint64_t aerialTileCount(int z, double cu, double cv, double hu);
// Tiles covering the square, rows top to bottom, columns left to right (wrapping at the
// world's left and right edges).
std::vector<aerialTile> aerialTiles(int z, double cu, double cv, double hu);
using AerialLookup = std::function<const ddsImage*(const aerialTile&)>;
// The px × px picture, bilinear from the tiles; a tile without a 256 × 256 picture
// shows RGB 13, 20, 33.
ddsImage aerialStitch(int px, int z, const AerialLookup& lookup, double cu, double cv, double hu);
// One build: fetch (4 workers), stitch, write, sweep. Throws "map pictures busy: %v"
// for the first failed fetch, or the file system's error.
void aerialBuild(const fs::path& gameFolder, const std::string& key, const fs::path& file, int px, int z, double cu,
                 double cv, double hu, const std::vector<aerialTile>& tiles, const shell::Config& c);
// Keeps the `keep` newest regular ".dds" files of the aerial folder.
void aerialSweep(const fs::path& gameFolder, int keep);
void handleWorldAerial(const fs::path& gameFolder, bridge::Response& reply, const shell::Config& c,
                       const bridge::Request& req);
// Forgets the facts cache, the failure records and the queued builds (tests; no build may run).
void aerialReset();
}  // namespace ov::tile
