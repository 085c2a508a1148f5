// Border signs of a detail-3 tile: "WELCOME TO" state signs and county or time-zone
// signs, their faces painted once into the tile's atlas ("brd3_atlas", 1024 × 1024,
// rectangles in half-scale units of a 512 × 512 grid).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "world/tile/kit/dds.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/kit/stage_types.h"
namespace ov::tile {
struct wbAtlas {
  ddsImage img;
  std::map<std::string, int> states, counties;  // county and time-zone signs share one map

  std::array<int, 4> board(int x0, int y0, int x1, int y1, std::array<uint8_t, 4> col);
  std::pair<int, bool> state(const std::string& name);
  std::pair<int, bool> county(const std::string& name);
};
wbAtlas newBorderAtlas();
// One line, or two cut at the blank nearest the middle when too wide at cap 36.
std::vector<std::string> wbSplit(const std::string& name, double width);
// Texture rectangles (u0, v0, u1, v1) of the plates of each slot.
std::array<float, 4> wbStateUV(int n);
std::array<float, 4> wbCountyUV(int n);
// A square post and a one-sided plate whose back and post take the atlas's grey point
// (the border atlas's unless given).
void wbPost(wsMesh& m, double x, double bottom, double top, double z, double hw,
            std::array<float, 2> grey = {0.5f, 0.9375f});
void wbPlate(wsMesh& m, double x, double y, double z, double fx, double fz, double w, double h, std::array<float, 4> uv,
             std::array<float, 2> grey = {0.5f, 0.9375f});
// Adds a sign mesh as a static node wearing its atlas sheet, stored as <sheet>.dds.
void wbAtlasNode(wl2Out& out, std::shared_ptr<wsMesh> m, const std::string& sheet, ddsImage img);
}  // namespace ov::tile
