// The tile viewer's own small software rasterizer: depth buffer, mip-mapped bilinear
// textures, alpha test, one sun plus ambient light, back faces culled as the game does.
// Single-threaded and in plain float arithmetic, so a picture is the same on every run.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tile_scene.h"
namespace tileview {

enum class View { top, oblique, both };

struct RenderOptions {
  View view = View::both;
  int size = 1024;     // pixels per side of one view
  // The lit materials only, hidden night layers included, seen from both sides (lamp
  // lenses face the street); nothing else is drawn, so no light hides behind a roof.
  bool night = false;
  // The nodes it holds for (by name) drawn in kMarker, flat and unlit (by day), so wherever
  // nothing hides them they show as that one colour: groundPiece marks the terrain.
  std::function<bool(const std::string&)> marked;
  // The top view of this square alone (x0, z0, x1, z1, metres in the scene's frame), in
  // place of the ground's whole square: a close look at a corner of the tile.
  std::optional<std::array<double, 4>> box;
  // The second view from an eye (x, y, z) towards a point (x, y, z) with this field of view
  // across (degrees), in place of the oblique one: a look along the ground, say.
  std::optional<std::array<double, 7>> look;
};

// The colour of the marked nodes: a pure green no lit surface reaches (the sun and the
// ambient light stop short of full brightness).
inline constexpr std::array<uint8_t, 3> kMarker{0, 255, 0};

struct Image {
  int W = 0, H = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom
  const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * size_t(W) + size_t(x)) * 3; }
};

// The top view shows the square around the ground with north up (see topPixel); the
// oblique view looks at the middle of the ground's box from beyond its south-west corner.
Image renderTile(const TileScene& scene, const RenderOptions& opt);

// Where world (x, z) lands in the top view of the given size: column, row (fractional).
std::array<double, 2> topPixel(const TileScene& scene, int size, double x, double z);
// The light factor of a face that looks straight up (sun plus ambient).
float upLight();

// Writes an 8-bit RGB PNG. Throws ov::Error.
void writePNG(const std::filesystem::path& path, const Image& img);

}  // namespace tileview
