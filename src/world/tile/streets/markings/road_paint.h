// Road paint of detail-3 streets: thin strips that follow a road's surface 0.016 m
// above it on the node "street3p", the station lists and line patterns behind them,
// flat paint polygons, block-letter road words and turn arrows.
#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "world/tile/kit/mesh.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {

using w3UV = std::array<float, 2>;
using w3Poly2 = std::vector<std::array<double, 2>>;  // (u along, v across) in metres

// The shared paint node of road lines, arrows and words.
std::shared_ptr<wsMesh> w3PaintMesh(w3St& st);

// The surface between two stations has a straight cross-section and constant cross slope.
bool w3Planar(const w3Rd& rd, double s0, double s1);
// Lateral columns no wider than 1 m, split at the centre line.
std::vector<std::array<double, 2>> w3PaintCols(double o0, double o1);
// Stations of a strip from s0 to s1 whose long edges lie at the given offsets.
std::vector<double> w3PaintStations(const w3Rd& rd, const std::vector<double>& offsets, double s0, double s1);
// One strip across o0 … o1 through the stations.
void w3PaintStrip(wsMesh& m, const w3Rd& rd, const std::vector<double>& stations, double o0, double o1, double lift,
                  w3UV uv);
// One paint rectangle (each pair in either order).
void w3PaintQuad(w3St& st, const w3Rd& rd, int cell, double s0, double s1, double o0, double o1);
// A line of width w centred on o, its stations thinned where the surface is straight.
void w3PaintLine(w3St& st, const w3Rd& rd, int cell, double s0, double s1, double o, double w);
// The stations a thinned line keeps (the first and last candidates always).
std::vector<double> w3LineStations(const w3Rd& rd, double s0, double s1, double o, double w);
// A solid line leaving out the road's edge exclusions of that side (0 left, 1 right).
void w3EdgeLine(w3St& st, const w3Rd& rd, int side, int cell, double o, double w, double s0, double s1);
// 3 m dashes every 12 m of station.
void w3Dashed(w3St& st, const w3Rd& rd, int cell, double o, double w, double s0, double s1);
// The station spans on which the road's centre and lane lines are painted.
std::vector<w3Span> w3LineSpans(const w3Rd& rd);

// A flat convex polygon: point (u, v) lands at station a + u·k and offset c + v·k.
void w3PaintPoly(w3St& st, const w3Rd& rd, const w3Poly2& pts, double a, double k, double c, double lift);
// The polygons of a turn arrow (mask 1 left, 2 through, 4 right), tail at u 0.
std::vector<w3Poly2> w3ArrowShapes(int mask);
// Arrows in the arriving lanes of every junction approach with turn masks.
void w3TurnArrows(w3St& st);
// Block-letter words on the road: large (2.4 m letters) and small (fitted to a width).
void w3Words(w3St& st, const w3Rd& rd, const std::vector<std::string>& words, double a, double k, double c);
void w3WordsSmall(w3St& st, const w3Rd& rd, const std::vector<std::string>& words, double a, double k, double c,
                  double width);
// Width in metres of a large word.
double w3WordWidth(const std::string& word);

}  // namespace ov::tile
