// Motorway signs of a detail-3 tile: the roadside signs the input lists, an overhead
// gantry before every diverging exit and a gore exit sign where the input gives none,
// all faces in the tile's motorway sign atlas and all posts and plates in one mesh.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>
#include "world/tile/kit/ground.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/streets/markings/motorway_model.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
struct whAtlas;

struct hw3Gantry {
  const hw3Ln* m = nullptr;
  double st = 0;
  const hw3Gore* g = nullptr;
  int64_t sign = -1;  // the input's exit record whose texts the gantry shows
};
// One gantry per diverging gore of a one-way motorway, 280 m (else 140 m) ahead of it.
std::vector<hw3Gantry> hw3Gantries(const hw3Plan& plan);
// The gantry a roadside exit record at (x, z) belongs to, or null.
hw3Gantry* hw3SignFor(std::vector<hw3Gantry>& gs, double x, double z);
struct hw3Frame {
  double Y = 0;
  hw3P lane{0, 0}, d{1, 0};
};
// The gantry's posts, chords and verticals; its road level, outer lane point and direction.
hw3Frame hw3GantryFrame(wsMesh& m, const hw3Gantry& g, const std::vector<std::unique_ptr<hw3Ln>>& lns,
                        const wtGround& grid);
void whPost(wsMesh& m, double x, double bottom, double top, double z, double hw);
void whPlate(wsMesh& m, double x, double y, double z, double fx, double fz, double w, double h, float u0, float v0,
             float u1, float v1);
// A gore exit sign at (x, z) facing (fx, fz); false when its face found no slot.
bool whGoreSign(wsMesh& m, whAtlas& at, const std::string& text, bool left, double x, double z, double y, double fx,
                double fz);
// Top line and text of a gantry's exit board.
std::pair<std::string, std::string> whGantryText(const wtTileIn& t, const hw3Gantry& g);
// Exit text, destinations and route numbers of a ramp's road record.
std::tuple<std::string, std::string, std::string> whRoadSign(const wtTileIn& t, int64_t road);
// Route numbers of a ";" list, at most `most`, "I 95" written "I-95".
std::string whRefs(const std::string& text, size_t most);
// The trimmed, non-empty parts of a " / " list.
std::vector<std::string> whSplit(const std::string& text);
struct whLanes {
  int64_t lanes = 0;
  bool found = false;
  double hw = 0, dist = 30;
};
// Lanes per direction of the nearest motorway or trunk road within 30 m.
whLanes whLanesAt(const wtTileIn& t, double mpu, double x, double z);
}  // namespace ov::tile
