// Map pictures of the Hub's square tiling (zoom z has 2^z × 2^z tiles): the picture
// folder world/map, the Hub fetch of one tile picture, the 256-pixel scaling rule and
// the folder's size sweep, which the radar and aerial pictures and the ground photo
// reuse; and the handler of worldMapInfo and worldMapTile.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include "base/image.h"
#include "shell/config.h"
#include "world/tile/kit/dds.h"
namespace ov::tile {
namespace fs = std::filesystem;

inline constexpr int kMapMaxZoom = 17;
inline constexpr size_t kMapPictureBody = 4 * 1024 * 1024;         // bytes read of a picture answer
inline constexpr uintmax_t kMapFolderLimit = 300ull * 1024 * 1024;  // swept down to nine tenths
inline constexpr std::chrono::seconds kMapSweepGap{60};

// <exchange>/world/map.
fs::path worldMapRoot(const fs::path& gameFolder);
// <map folder>/<z>/<x>_<y>.dds.
fs::path worldMapTileFile(const fs::path& gameFolder, int64_t z, int64_t x, int64_t y);

// The Hub fetch of one map tile picture: its bytes, or "server said %d" for any status
// but 200 (callers tell a tile without picture by "said 404"), "no server set", or the
// transport's error. Replaceable.
using MapFetchFn = std::function<std::string(int64_t z, int64_t x, int64_t y, const shell::Config& c)>;
extern MapFetchFn worldMapFetch;
std::string worldMapFetchHTTP(int64_t z, int64_t x, int64_t y, const shell::Config& c);

// GET of a picture from the Hub: the User-Agent, the token only where hubToken allows,
// 45 s, at most kMapPictureBody bytes kept (a longer body is cut). Throws
// "no server set" or the transport's error; any status is returned.
struct PictureAnswer {
  long status = 0;
  std::string body;
  std::string radarTime;  // the X-OV-Radar-Time header, "" when absent
};
PictureAnswer hubPictureGet(const shell::Config& c, const std::string& path);

// A 256 × 256 copy: the picture itself at that size, else nearest neighbour (row i
// from source row ⌊i·h/256⌋, column j from ⌊j·w/256⌋).
ddsImage wmScale256(const Picture& pic);
// Removes the least recently used regular files below the map folder (links are never
// followed) until at most nine tenths of the limit remain, once the files together
// exceed it. Returns the number removed.
int worldMapSweep(const fs::path& gameFolder, uintmax_t limit);

// Sets a file's access and modification times to now without following a link.
void touchNow(const fs::path& p);

// Test hooks of the picture caches: the clock of their time gates and how a task of
// its own is started (a detached thread).
extern std::function<std::chrono::steady_clock::time_point()> mapsNow;
extern std::function<void(std::function<void()>)> mapsSpawn;
// Forgets the last sweep start (tests).
void mapPicturesReset();
}  // namespace ov::tile
