// The flat-roof kind of a building from its mapped roof colour (w3HexRGB) or the ground
// photo.
#include "world/tile/buildings/building_ctx.h"
#include "world/tile/ground/ground_ops.h"
namespace ov::tile {

int64_t w3B::flatKind() const {
  wta3Colour c = w3HexRGB(in.rcol);
  if (!c.ok) c = wta3RoofColour(in.photo, poly);
  if (!c.ok) return -1;
  const double L = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  if (L < 78) return 1;
  if (L >= 198) return 2;
  if (L >= 150 && c.r - c.b < 8) return 3;
  return 0;
}

}  // namespace ov::tile
