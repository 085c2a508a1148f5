// Pieces of a downtown building's plan that its walls and lights read: the derived
// storey heights, the coordinate hash of the lit windows and the run of a parapet's
// inner face.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "world/tile/kit/geometry_kit.h"
namespace ov::tile {
// Ground-floor height f, upper floors g and upper storey height hu of a city building
// whose walls rise diff metres over m levels with a ground floor of gh (none when
// ground < 0 or raised); the upper kind's painted storey is fh.
struct ctStoreys {
  double f = 0;
  int64_t g = 0;
  double hu = 0;
};
ctStoreys ctStoreysOf(double diff, int64_t m, int64_t ground, double gh, bool raised, double fh);
// The coordinate hash of the lit windows, in 0..1.
double ctQ(double a, double b);
struct w3Ctx;
struct w3B;
struct ctKind;
// The lit windows of wall i (frame F, length C) painted with kind K: storeys of M metres
// from L, windows at or above O on the wall face (behind it below, in opened rows),
// storeys of a wide-windowed tower lit several bays at once. Each pane spends one of the
// building's budget; none is drawn once it is spent.
void ctLitWindows(w3Ctx& c, const w3B& b, int64_t i, const ctKind& K, double M, double L, double O, int64_t storeys,
                  bool wide, int64_t& budget);
// The home glow over every painted window of wall i, storeys as for the lit windows.
void ctHomeWindows(w3Ctx& c, const w3B& b, int64_t i, const ctKind& K, double M, double L, double O, int64_t storeys);
// How far inside the wall face a parapet's inner face stands: the coping over it reaches
// 0.04 m past it on both sides.
inline constexpr double kCtParapetDepth = 0.26;
// Where along wall i a line inset[i] metres inside the wall face runs between its meeting
// points with the neighbours' lines inset theirs (0: the wall face itself); walls that
// nearly continue each other meet at the corner.
std::array<double, 2> ctInnerSpan(const std::vector<w3F>& fr, const std::vector<double>& len,
                                  const std::vector<double>& inset, int64_t i);
}  // namespace ov::tile
