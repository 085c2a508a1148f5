// Far tiles: one coarse textured terrain mesh per zoom-12 tile, fetched from the Hub
// once, built beside its folder and moved in, then reused by format version.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "shell/config.h"
namespace ov::tile {
struct wsMesh;
namespace fs = std::filesystem;

// The Hub's far input of one tile.
struct wfTileIn {
  int64_t v = 0, z = 0, x = 0, y = 0;
  double units = 0;
  int64_t n = 0;
  double hmin = 0, hq = 0;
  std::string h, img, attr, ph;
};
// Decodes the Hub's JSON text. Throws ov::Error for text that is no JSON object of these fields.
wfTileIn wfDecodeTileIn(std::string_view json);

// The Hub fetch of a far input; replaceable (tests, start-up).
using wfFetchFn = std::function<wfTileIn(int64_t z, int64_t x, int64_t y, const shell::Config& c)>;
wfFetchFn& worldFarFetch();

// The far folder of a tile: <tiles root>/<scale key>/far/12_x_y.
fs::path wfFarDir(const fs::path& gameFolder, double mpu, int64_t x, int64_t y);

// Every file of a far folder written into dir; answers the base height. Throws
// "not a far tile this Vorn understands", "bad far height data", the decoder's or
// the file system's error.
double buildFarFiles(const wfTileIn& in, const fs::path& dir, double mpu);

// Halves a fine, gentle grid (n odd, above 65, relief under 150 m), keeping the lowest
// sample of each 3 × 3 neighbourhood; any other grid comes back as it is.
std::pair<std::vector<double>, int64_t> wfThin(const std::vector<double>& h, int64_t n);
// The mesh "far" of an m × m grid of heights over S metres, with its 60 m skirts.
std::shared_ptr<wsMesh> wfFarMesh(const std::vector<double>& heights, int64_t m, double S);
}  // namespace ov::tile
