// Wooden pole lines of detail-3 tiles: the poles worked out before drawing, and the
// pole, beam and wire pieces they are built from.
#pragma once
#include <array>
#include <vector>
#include "world/tile/kit/mesh.h"
#include "world/tile/structures/power_ops.h"
namespace ov::tile {
// One pole of a line: position and ground, directions along and across the line, the
// four wire attachments (arm ends on −across and +across, pole top, side spool), whether
// it is drawn, where its wires pull it (zero: no guy wire), the arm's half reach.
struct wl3Pole {
  double x = 0, z = 0, gy = 0, top = 0, R = 0;
  std::array<double, 2> al{1, 0}, ac{0, 1}, pull{0, 0};
  std::array<std::array<double, 3>, 4> att{};
  bool stand = true, big = false;
};
// The poles of power record li; empty flag lists let every pole stand.
std::vector<wl3Pole> wl3Poles(const wtTileIn& t, const wtGround& g, size_t li, const wl3PowerFlags& flags,
                              double mpu);
// The guy wire's anchor of a pole with a pull, at the ground.
std::array<double, 3> wl3GuyAnchor(const wl3Pole& p, const wtGround& g, bool big);
// A tapered n-sided pole from y0 to y1 with a flat cap, no bottom.
void wl3WoodPole(wsMesh& m, int n, double x, double z, double y0, double y1, double r0, double r1);
// A rectangular beam of width × height between two points, open ends.
void wl3WoodBeam(wsMesh& m, double w, double h, std::array<double, 3> a, std::array<double, 3> b);
// A hanging wire as a two-sided ribbon of `segments` parts, its middle `sag` below the chord.
void wl3Wire(wsMesh& m, int64_t segments, double sag, double radius, std::array<double, 3> a,
             std::array<double, 3> b);
// Segments and sag of a wire spanning d metres horizontally.
int64_t wl3WireSegments(double d);
double wl3WireSag(double d);
// Spans longer than this are not drawn.
inline constexpr double kWl3MaxPowerSpan = 2000;
}  // namespace ov::tile
