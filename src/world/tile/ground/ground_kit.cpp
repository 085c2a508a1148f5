// Small ground-stage operations other World passes use.
#include "world/tile/ground/stages.h"

namespace ov::tile {

bool wg3On(const wtTileIn& t) { return t.V >= 2 && t.detail() >= 3; }

}  // namespace ov::tile
