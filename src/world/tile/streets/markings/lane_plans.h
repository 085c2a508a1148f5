// Lane plans and the carriageway widths a detail-3 tile gives its roads.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "world/tile/streets/lanes.h"
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
struct w3Rd;

bool w3HwyKind(const std::string& kind);
// Turn masks (1 left, 2 through, 4 right) of n lanes from a text like "left;through|right".
std::optional<std::vector<int>> w3ParseTurns(const std::string& text, int64_t n);
// Carriageway width of a road at detail 3, and the rule for motorways and their links.
double w3LaneWidth(const w3LaneIn& in);
double w3HwyWidth(const w3Lanes& counted, const w3LaneIn& in);
// The counted plan fitted to a carriageway width.
w3Lanes w3LanePlan(double width, const w3LaneIn& in);
// The tile input with lane widths and lane counts for detail 3 (a copy), or t itself.
wtTileIn wl3LaneTile(const wtTileIn& t);
// The same in place, for a caller that owns its copy.
void wl3LaneWidths(wtTileIn& t);
// Evens the widths of named roads that join end to end, in place.
void wl3EvenWidths(wtTileIn& t);

// Sideways ease of a road's lane lines toward the dividers of the roads it joins.
using w3Shift = std::function<double(double)>;
std::optional<w3Shift> w3LaneShift(const w3Rd& rd, const w3Lanes& lp);
// Calls paint(s0, s1, offset) piece by piece over [s0, s1].
void w3ShiftRun(const w3Shift& shift, const std::function<void(double, double, double)>& paint, double s0, double s1);
}  // namespace ov::tile
