// Small ground-stage operations other World passes use.
#include "world/tile/ground/stages.h"

#include <fmt/format.h>

namespace ov::tile {

bool wg3On(const wtTileIn& t) { return t.V >= 2 && t.detail() >= 3; }

std::string groundNameFor(const wtTileIn& t) { return fmt::format("ground_{}_{}", t.X, t.Y); }

}  // namespace ov::tile
