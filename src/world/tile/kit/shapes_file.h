// The game's external shapes file: a plain 4-byte header, then the part count and
// one record per mesh, each piece scrambled with a Salsa20/20 key stream in counter
// mode over an input block taken whole from the game's 256-entry key table.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "world/tile/kit/mesh.h"
namespace ov::tile {
namespace fs = std::filesystem;

inline constexpr size_t kShapesKeyBytes = 256 * 64;
using ShapesKeyTable = std::array<std::array<uint32_t, 16>, 256>;

// Where the key table is read from (shapes.key in the configuration folder).
// A missing file or one of the wrong size gives a stand-in table, logged once:
// tiles written with it do not load in the game.
void setShapesKeyFile(const fs::path& p);
// Receives the program's log lines of this unit; empty function: stderr.
void setShapesLog(std::function<void(std::string_view)> log);
// The table in use, loaded on first need.
std::shared_ptr<const ShapesKeyTable> shapesKeyTable();
// Whether the table in use is the stand-in.
bool shapesKeyIsStandIn();
// The key file when the table in use (or the one the first need will load) is the
// stand-in; nullopt when it is the game's. Neither loads the table nor logs.
std::optional<fs::path> shapesKeyMissing();

struct wsCipher {
  std::array<uint32_t, 16> state{};
  uint64_t counter = 0;
  explicit wsCipher(const std::array<uint32_t, 16>& entry) : state(entry) {}
  // XORs the key stream onto data; every call starts on a fresh key block.
  void process(uint8_t* data, size_t n);
  std::string process(std::string_view in);
  void keyBlock(uint8_t out[64]);  // the next key block
  void keyBlocks4(uint8_t out[256]);  // the next four, the same bytes as four keyBlock calls
};

// The Salsa20 quarter round on the words at a, b, c, d.
void wsQ1(std::array<uint32_t, 16>& x, int a, int b, int c, int d);
// The same round with the positions given in row order (d, a, b, c).
void wsQ2(std::array<uint32_t, 16>& x, int d, int a, int b, int c);

// The whole file. A seed of 0 becomes 1. Throws ov::Error for a mesh the game
// could not read: see checkMesh, plus ids that are not distinct or not in 1…2^32-1.
std::string writeI3DShapesBytes(const std::vector<std::shared_ptr<wsMesh>>& meshes, uint8_t seed);
// The same bytes written to file p as wtWriteFileFilled does: a dense tile's file of
// hundreds of megabytes is made in place, not copied there from memory of its own.
void writeI3DShapesFile(const fs::path& p, const std::vector<std::shared_ptr<wsMesh>>& meshes, uint8_t seed);

// Reads exactly n bytes at off, or throws.
using ShapesReader = std::function<void(uint64_t off, void* buf, size_t n)>;
// The part count, after walking the framing of a file of `size` bytes. Throws
// ov::Error "shapes file too short", "shapes file cut short",
// "shapes file: bad part count", "shapes file: bytes left over", or the read's own error.
int64_t wsShapesWalk(const ShapesReader& read, int64_t size);
// The cached check of one file (size and modification time decide freshness).
int64_t wsShapesFileParts(const fs::path& p);
void wsShapesForget(const fs::path& p);

struct wsCheckKey {
  int64_t size = 0;
  int64_t mtime = 0;
  int64_t parts = 0;
};

}  // namespace ov::tile
