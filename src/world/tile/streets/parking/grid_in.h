// The grid walk that lays rows of objects over an area: points in rows across the
// area's longest edge, kept well inside its outline.
#pragma once
#include <array>
#include <functional>
#include <vector>
namespace ov::tile {

// Grid points a walk may visit; larger areas get none.
inline constexpr double kGridInMaxPoints = 40000;

// Visits, row by row, the points of a grid over poly whose rows run along its longest
// edge (the first of equal ones): stepAlong apart within a row, rows stepAcross apart,
// starting margin in from the extent, each point inside poly and at least margin from
// its outline. visit gets the point and the across direction and answers whether to go on.
void gridIn(const std::vector<std::array<double, 2>>& poly,
            const std::function<bool(double x, double z, std::array<double, 2> f)>& visit, double stepAlong,
            double stepAcross, double margin);

}  // namespace ov::tile
