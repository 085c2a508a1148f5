// Generation-1 content: road ribbons with their tile.xml lines, box buildings,
// the simple tree, flat water, and the small generated textures they use.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "world/tile/kit/dds.h"
#include "world/tile/kit/mesh.h"
namespace ov::tile {

struct wtTileIn;
struct wtGround;

// Hostile road geometry stays bounded: steps per segment and points per road.
inline constexpr int64_t kMaxRoadSegSteps = 4096;
inline constexpr size_t kMaxRoadPoints = 100000;

// Attribute text for tile.xml: "&", "<", ">", '"' escaped, tab, newline and
// carriage return as numeric references (kept through attribute normalisation),
// other control characters as the reference of U+FFFD (XML 1.0 has no form for them).
std::string wtXmlAttr(std::string_view s);

void wtAddTree(wsMesh& m, double x, double y, double z, double h);

ddsImage wtFlatTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a, double amplitude);
ddsImage wtRoadTexture(int64_t lanes);
ddsImage wtGravelTexture();
ddsImage wtWallTexture();
ddsImage wtTreeTexture();
// "road1", "road2", "road4", "gravel", "wall", "roof", "tree", "water".
void wtGen1Textures(std::map<std::string, ddsImage>& table);

using wtMeshByName = std::function<std::shared_ptr<wsMesh>(const std::string&)>;

// The road loop of a generation-1 tile: draws into "roads_<texture>" (made by
// mesh on first use) and returns the road lines of tile.xml in record order.
std::vector<std::string> wtGen1Roads(const wtTileIn& t, const wtGround& g, double mpu, const wtMeshByName& mesh);
// The building loop; returns the number of buildings drawn.
int64_t wtGen1Buildings(const wtTileIn& t, const wtGround& g, double mpu, wsMesh& walls, wsMesh& roofs);
// Flat water of the generation-1 look.
void wtGen1Water(const wtTileIn& t, const wtGround& g, double mpu, wsMesh& water);

}  // namespace ov::tile
