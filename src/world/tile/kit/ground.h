// The height grid of one tile, the ground mesh and skirt, the ground photo and
// the ground line of tile.xml.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "world/tile/kit/dds.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

struct wtTileIn;

// Heights in metres above the tile's HMin, row-major; column c at x = c·cell,
// row r at z = r·cell.
struct wtGround {
  int64_t n = 0;
  double cell = 0;
  std::vector<double> h;
  // The build's ground-hole test over open tunnel sections (x, z metres), set by the
  // tunnel preparation and cleared by the grass stage; it rides with this build's grid
  // so that no build ever reads another's. State of the build, not of the heights.
  mutable std::function<bool(double x, double z)> hole;
  // Height at (x, z) metres, read as two triangles per cell split from (r, c)
  // to (r+1, c+1); outside the tile the nearest edge. Allocates nothing.
  double at(double x, double z) const;
};

// Decodes the standard base64 height text; nullopt-like empty result on bad base64.
// Throws ov::Error("bad height data") unless it gives exactly N·N·2 bytes.
std::string wtHeightBytes(const wtTileIn& in);
// The caller guarantees N·N·2 bytes. 257-sample tiles below detail 3 are halved to 129.
// A size or height range beyond kMaxTileExtent is refused as not a tile.
wtGround wtHeightGrid(const wtTileIn& in, std::string_view bytes, double size);

// Largest photo side accepted; larger photos are refused before decoding.
inline constexpr int kMaxPhotoSide = 8192;
// Base64 JPEG → 8-bit RGBA. Throws ov::Error with the base64 or JPEG decoder's error.
ddsImage decodeGroundJPEG(std::string_view text);
// The width and height of a base64 JPEG from its header alone; 0 × 0 when it does not read.
std::array<int, 2> groundJPEGSize(std::string_view text);

// The share of the ground picture's side on each edge that is a border of the edge's own
// texels, the tile's ground drawn onto the rest. The game samples the picture wrapping, and
// beside the picture's edge that mixes in the opposite edge's texels, at a distance more of
// them (a quarter half a texel in at the second level, nearly half at the fourth); with the
// border, a sample at the tile's edge reads the border alone at every level whose texels
// are at most twice as wide as the border (down to 32 × 32 of 1,024).
inline constexpr double kWtGroundBorder = 1.0 / 64;
// The ground picture's texture coordinate (from its first column, or from its painted top
// row) of a point a share t (0 … 1) of the tile's side from its west (or north) edge.
inline double wtGroundAt(double t) { return kWtGroundBorder + (1 - 2 * kWtGroundBorder) * t; }
// The ground picture (or a look of it) as it is written: shrunk into the middle the tile is
// drawn onto, each texel the mean of the picture under it, its edge texels repeated out
// over the border.
ddsImage wtGroundFramed(const ddsImage& pic);

// The mesh "ground" of the grid, vertex index r·n + c, reading the framed ground picture.
std::shared_ptr<wsMesh> wtGroundMesh(const wtGround& g, int64_t id);
// The mesh "groundSkirt": 15 m walls under the four edges of ground (the first
// n·n vertices of it), seen from both sides, their texture coordinates at least half a
// texel inside the ground's picture of texW × texH texels (none without a size).
std::shared_ptr<wsMesh> wtGroundSkirt(const wsMesh& ground, int64_t n, int64_t id, int texW = 0, int texH = 0);
// `  <ground n="33" step=".." h=".."/>` with 33 × 33 heights.
std::string wtGroundLine(const wtGround& g, double size);

}  // namespace ov::tile
