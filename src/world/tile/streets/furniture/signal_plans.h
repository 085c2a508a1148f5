// Signal plans of junctions, their states, and the lit lenses laid into one switchable
// node per plan and state ("ovwSig_" + plan + "_" + state).
#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
#include "world/tile/kit/mesh.h"
#include "world/tile/streets/furniture/glyphs.h"
#include "world/tile/streets/street_state.h"
namespace ov::tile {

// "M" (main road outweighs), "l" (left-only lane on the main road), "s" (on a side
// road), in that order; empty for an unsignalled junction.
std::string w3JnPlan(const w3Jn* jn);
std::vector<std::string> w3SigStatesOf(const std::string& plan);
// Lit cell of the lit-lamp sheet (1 red, 2 amber, 3 green) of a head of group g in a
// state, and whether it shows as a left arrow.
std::pair<int, bool> w3SigColorL(const std::string& state, int g, bool overLeft);
// The node name of a plan's state.
std::string w3SigNode(const std::string& plan, const std::string& state);
// Lateral offsets of the arm's arriving lanes, lane j from the centre line outward
// (at least one entry).
std::vector<double> w3ArriveOffsets(const w3Arm& arm);
// The arriving lanes' turn masks, if the plan has them.
const std::vector<int>* w3ArriveTurns(const w3Arm& arm);
// Centre of cell c of the 2 × 2 lit-lamp sheet.
w3UV w3LitCellUV(int c);
void w3GlowArrow(wsMesh& m, int cell, w3V2 H, w3V2 out, w3V2 face, double yc, w3V3 n);
// The glyph as lit quads in the rectangle a0..a1 × y0..y1 at depth c of the frame
// (glyph x 0 on a1, 1 on a0).
void w3GlowGlyph(wsMesh& m, const w3GlyphQuads& glyph, int cell, const w3F& f, double a0, double a1, double y0,
                 double y1, double c, w3V3 n);
void w3GlowDisk(wsMesh& m, int cell, const w3F& f, double ac, double yc, double co, double rad, w3V3 n);

}  // namespace ov::tile
