// The least of the detail-3 building context that the regional roof parts use: the
// working record of one building (walls as frames, the salted hash), the context's
// mesh getter with its detail tier and wall-sheet quarter, lit panes and flat roofs,
// and the footprint insets.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "world/tile/buildings/building_input.h"
#include "world/tile/gen2_core.h"
#include "world/tile/geometry_kit.h"
namespace ov::tile {

// Working record of one building: its input and the walls, wall i running from
// corner i to corner (i + 1) mod n.
struct w3B {
  wl3In in;
  std::vector<wl2P> poly;
  int64_t n = 0;
  std::vector<w3F> fr;
  std::vector<double> el;
  double seed = 0, rise = 0;
  std::optional<wl2P> hp;  // hash anchor; the first corner when absent
  // The building's hash for one salt, in 0..1: the same building and salt always
  // give the same value.
  double h(int64_t salt) const;
};
w3B w3MakeB(const wl3In& in);

// Signed shoelace area (positive for counter-clockwise corners).
double w3Area(const std::vector<wl2P>& poly);

// Every edge moved by d against its frame's normal; none when the corners do not
// match the frames, a corner jumps (a spike), the area shrinks below 0.3 of its
// size or flips, or an edge turns round.
std::optional<std::vector<wl2P>> w3InsetRaw(const std::vector<wl2P>& poly, const std::vector<w3F>& fr, double d);
// Every edge moved inward by d (outward when d < 0), whichever way the normals point.
std::optional<std::vector<wl2P>> w3InsetPoly(const std::vector<wl2P>& poly, const std::vector<w3F>& fr, double d);

// Build context of one building.
struct w3Ctx {
  wl2GetFn get;
  int64_t tier = 0;
  std::string q = "0";  // wall-sheet quarter, the suffix of bld3_walls_q and bld3_parts_q

  // One lit window pane in "windowsLit", one flat colour of the lit sheet.
  void litPane(const w3F& f, double a0, double a1, double y0, double y1, double off);
  // A flat roof over poly at height y whose kind k travels in the u coordinate.
  void flatRoofK(const std::vector<wl2P>& poly, int64_t k, double y);

  // Zinc mansard with dormers on a city building; false when it cannot be built.
  bool ctMansard(w3B& b, double top);
  // Low shingle mansard with an overhang on a small building; false when it cannot be built.
  bool ffMansard(w3B& b, double top);
  // Bell tower with spire and cross on the door wall of a church, or nothing.
  void steeple(w3B& b);

  std::shared_ptr<wsMesh> roofs();
  std::shared_ptr<wsMesh> parts();
  std::shared_ptr<wsMesh> walls();
};

}  // namespace ov::tile
