// Reads the meshes back out of a tile's shapes file, for the tile viewer and the tests.
// The framing goes through the program's own walk and key table first, so a file the
// program would refuse is refused here too, and a wrong key or offset garbles what the
// records decode to instead of being papered over.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
namespace tileview {

struct ShapeMesh {
  std::string name;
  int64_t id = 0;
  std::vector<std::array<float, 3>> P, N;
  std::vector<std::array<float, 2>> UV;
  std::vector<uint32_t> Idx;
};

// Every record of the file in file order. Throws ov::Error naming the record and what
// is wrong with it ("shapes file cut short", "record 3 (roads): index past the vertex list").
// The work is bounded by the file's size: every count is checked against the bytes left.
std::vector<ShapeMesh> readShapes(std::string_view file);

}  // namespace tileview
