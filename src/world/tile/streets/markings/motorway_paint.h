// Motorway paint of the street pass: gore marks on the street roads, dotted lines,
// gore edge lines and chevrons, delineator posts, and the rumble-strip spans.
#pragma once
#include <map>
#include <vector>
#include "world/tile/streets/street_state.h"
namespace ov::tile {
// One painted stripe of the given width over the highest of the given roads.
void w3HwStripe(w3St& st, const std::vector<const w3Rd*>& roads, double width, double x0, double z0, double x1,
                double z1);
void w3HwyDelineators(w3St& st, const std::map<int64_t, const w3Rd*>& roads);
// A box whose every vertex has the texture point (u, v).
void w3HwBoxUV(wsMesh& m, double cx, double cy, double cz, double hx, double hy, double hz, double yaw, float u,
               float v);
// The spans of [s0, s1] where a right-hand shoulder rumble strip may run.
std::vector<w3Span> w3HwyRumbleSpans(const w3St& st, const w3Rd& rd, double s0, double s1);
}  // namespace ov::tile
