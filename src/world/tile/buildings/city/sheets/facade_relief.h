// How far each point of a facade kind stands proud of (or sits back from) the wall plane
// and how open it is to ambient light; from it the occlusion of the gloss companions and
// the normal maps of the city sheets (ctNormalSheetS, buildings/sheets.h).
#pragma once
#include <cstdint>

#include "world/tile/buildings/city/facade_kinds.h"
namespace ov::tile {

// Height in metres (positive proud of the wall) and occlusion (1 fully open).
struct ctRel {
  double h = 0, ao = 1;
};
// At (u, v) as for ctPaint.
ctRel ctRelief(int64_t kind, double u, double v);
struct ctAt;
// The same at a frame already worked out (its wall noise is not read).
ctRel ctReliefFrame(const ctAt& a);
// Courses and bricks of the facade brick (columns not wrapped).
using ctBrickReliefFn = double (*)(double x, double y);
double ctBrickRelief(double x, double y);
// A ground-floor kind (8 to 15), h the height in its single storey.
ctRel ctGroundRelief(int64_t kind, int64_t bay, ctBrickReliefFn brick, double u, double h, double x, double fh,
                     double bayW, const ctKind& K);

}  // namespace ov::tile
