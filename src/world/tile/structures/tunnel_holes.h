// The tunnel-hole tests of the tiles being built: where a tunnel mouth is cut into the
// ground of a tile, keyed by the tile's height grid.
#pragma once
#include <functional>
#include <optional>
namespace ov::tile {
struct wtGround;
// True where the ground of the tile is cut open at (x, z) metres.
using wl3HoleTest = std::function<bool(double x, double z)>;
// The hole test registered for this height grid, none when there is none.
std::optional<wl3HoleTest> wl3HoleOf(const wtGround& g);
// Removes the tile's entry; later stages of the build see no hole test.
void wl3HoleDrop(const wtGround& g);
}  // namespace ov::tile
