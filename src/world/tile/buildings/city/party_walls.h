// Party walls: up to which height neighbouring footprints hide each wall of a tile's
// buildings and building parts.
#pragma once
#include <cstdint>
#include <vector>
#include "world/tile/kit/tile_input.h"
namespace ov::tile {
// Bounded work: longer edges are never covered nor registered, and an edge is
// registered in at most this many grid cells.
inline constexpr double kCtMaxCoverEdge = 5000;
inline constexpr int64_t kCtMaxEdgeCells = 4096;

// One list per footprint with one height per edge (edge j from point j to j + 1): −∞ for
// a free wall, the height up to which a facing neighbour covers it, +∞ when a duplicate
// edge of a taller (or equal and earlier) record hides it. Neighbours are found through
// a grid of 24 m cells.
std::vector<std::vector<double>> wl3CityCover(const std::vector<wtPts>& polys, const std::vector<double>& bottoms,
                                              const std::vector<double>& tops);
// The same answers by scanning every edge of the tile for every sample (for comparison).
std::vector<std::vector<double>> wl3CityCoverScan(const std::vector<wtPts>& polys, const std::vector<double>& bottoms,
                                                  const std::vector<double>& tops);
// Whether a building or part record takes part in the city plan: three points or more,
// a height in (0, 900] and not hidden.
bool wl3TakesPart(const wtBldIn& b);
// A part's door wall: the edge of at least 3 m whose midpoint lies nearest a street
// centre line (the first of equals); edge 0 when no edge qualifies or there is no street.
int64_t wl3PartDoorWall(const wtPts& poly, const std::vector<std::vector<wtPt>>& streets);
}  // namespace ov::tile
