// Small ground-stage operations other World passes use.
#include "world/tile/ground/stages.h"
#include "world/tile/stroke_font.h"

namespace ov::tile {

double wg3SegDist(double x, double z, double ax, double az, double bx, double bz) { return w3SegDist(x, z, ax, az, bx, bz); }

bool wg3On(const wtTileIn& t) { return t.V >= 2 && t.detail() >= 3; }

}  // namespace ov::tile
