// The lengthwise lines of a painted road: bay, centre, lane, bus, edge and bike lines,
// the bus-lane surface and the words BIKE LANE, BUS ONLY and SCHOOL.
#pragma once
#include <functional>
#include <memory>
#include <utility>
#include "world/tile/streets/markings/road_paint.h"
namespace ov::tile {

// Rank of a road kind for its paint: a "_link" kind takes the rank of its main kind.
int w3PaintRank(const std::string& kind);
// Parking of that side (0 left, 1 right) is slanted: kind 2 with a layout other than 2.
bool w3SlantedSide(int64_t park, int side);
// Where the centre lines of two pieces of one street must meet (cJ, cJok of the roads).
void w3LaneJoints(w3St& st);
// Paints the lines of one stretch [s0, s1] of a road.
void w3LaneLines(w3St& st, const w3Rd& rd, bool urban, const std::function<bool(double)>& nearJunction, int lineCell,
                 int centreCell, double s0, double s1);
// Left and right offsets of a stop bar across the arm's road.
std::pair<double, double> w3BarSpan(const w3Arm& arm);
// The bus-lane surface mesh; its texture is made on first use in the tile.
std::shared_ptr<wsMesh> w3BusPaint(w3St& st);
// One strip of the given width centred on an offset along [s0, s1].
void w3StripOn(wsMesh& m, const w3Rd& rd, double s0, double s1, double centre, double width, double lift, w3UV uv);

}  // namespace ov::tile
