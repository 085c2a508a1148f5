// The ground-hole test of a tile being built: where the ground is cut open over an open
// tunnel section. It lives with the build's height grid (wtGround::hole).
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <vector>
namespace ov::tile {
struct wtGround;
struct wl3Tun;
// True where the ground of the tile is cut open at (x, z) metres.
using wl3HoleTest = std::function<bool(double x, double z)>;
// The hole test the tunnel preparation set on this grid, none when there is none.
std::optional<wl3HoleTest> wl3HoleOf(const wtGround& g);
// Clears the grid's hole test; later stages of the build see none.
void wl3HoleDrop(const wtGround& g);
// The hole test over prepared tunnels: within hw + 0.3 m of a segment with an open end,
// square at the line's ends and at covered points.
bool wl3TunHole(const std::vector<wl3Tun>& tun, double x, double z);
// Unit right vector at point i of a line (the sum of its neighbouring segments turned a
// quarter clockwise); (1, 0) where the line does not move.
std::array<double, 2> wl3TunRight(const std::vector<std::array<double, 2>>& line, size_t i);
}  // namespace ov::tile
