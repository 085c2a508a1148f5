// Water operations the tile build already calls; until they land each adds nothing.
#include "world/tile/water/sheets.h"
#include "world/tile/water/stages.h"
namespace ov::tile {
void wa3SandCheck(const shell::Config&) {}
}  // namespace ov::tile

