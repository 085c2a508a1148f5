// Road life of detail-3 tiles: what it adds to the streets' road lines.
#pragma once
#include <cstdint>
#include <string>
namespace ov::tile {
struct wtTileIn;

// The extra attributes of road i's line, each with a leading blank: ` br` (the road-life
// block's text for the road), ` cz` (a lane closure on it) and ` rs` (rumble strips of a
// motorway or trunk), in that order; empty below detail 3 or for an index out of range.
std::string rl3RoadXML(const wtTileIn& t, int64_t i);

}  // namespace ov::tile
