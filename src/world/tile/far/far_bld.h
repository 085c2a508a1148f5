// Far buildings: the distant skyline of a far tile in 8 × 8 cell groups, tall
// buildings in fbld.i3d and low-detail houses in fhouse.i3d, with one palette and
// one window texture; fbld.xml marks a folder complete.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "shell/config.h"
namespace ov::tile {
namespace fs = std::filesystem;
struct wsMesh;

// One tall-building part of the Hub's answer.
struct wfbBldIn {
  std::vector<std::array<double, 2>> p;  // footprint in Hub units
  double h = 0, mh = 0, g = 0;
  bool hasG = false;  // the answer gave a ground height
  std::string c, m, k, rs;
  double rh = 0;
  int64_t yr = 0;
};
struct wfbIn {
  int64_t v = 0;
  std::string state;
  int64_t z = 0, x = 0, y = 0;
  double units = 0, hmin = 0;
  std::vector<wfbBldIn> b;
  std::string attr;
  std::vector<std::vector<double>> hs;  // houses, at least 11 numbers each
};
// Decodes the Hub's JSON text. Throws ov::Error for text that is no such answer.
wfbIn wfbDecode(std::string_view json);

// The Hub fetch; replaceable (tests, start-up). A null answer stands for an empty reply.
using wfbFetchFn =
    std::function<std::shared_ptr<wfbIn>(int64_t z, int64_t x, int64_t y, const shell::Config& c)>;
wfbFetchFn& worldFarBldFetch();

// One cell of the tile: block, window, house and house-window meshes.
struct wfbGroup {
  int i = 0, j = 0;
  std::shared_ptr<wsMesh> m, w, h, hw;
};

// The groups of a tile's parts and houses, by first reach, and the buildings placed.
struct wfbPlaced {
  std::vector<wfbGroup> groups;
  int64_t n = 0;
};
wfbPlaced wfbPlace(const wfbIn& in, double mpu);

struct wfbBuilt {
  std::vector<std::string> groups;  // groups, then hgroups
  int64_t n = 0;                    // buildings placed
};
// Every file of a far-building folder. Throws "not a far buildings answer this Vorn
// understands" or the file system's error.
wfbBuilt buildFarBldFiles(const wfbIn& in, const fs::path& dir, double mpu);

// What fbld.xml says; found is false when it cannot be read.
struct wfbMeta {
  int64_t fb = 0, n = 0;
  std::string groups, hgroups;
  bool tall = false, found = false;
  double hmin = 0;
};
wfbMeta wfbMetaOf2(const fs::path& dir);

// The far-building folder of a tile: <tiles root>/<scale key>/farb/12_x_y.
fs::path wfbDir(const fs::path& gameFolder, double mpu, int64_t x, int64_t y);
}  // namespace ov::tile
